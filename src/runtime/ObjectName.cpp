#include <cstring>

#include "platform/WindowsVersion.h"
#include "runtime/Namespace.h"
#include "runtime/Runtime.h"

namespace {

// Version code of Windows Vista, the first system with private namespaces.
constexpr uint32_t kVistaVersionCode = 549;

// Where names go on a system that exports the namespace functions without
// implementing them (Wine): the session's own namespace, where a name
// without prefix would go too.
const char kSessionPrefix[] = "Local";

// Appends `text` to the NUL-terminated `out`, cut to fit `capacity`.
void AppendCut(char* out, size_t capacity, const char* text) {
    if (text == nullptr) return;
    size_t used = std::strlen(out);
    while (*text != '\0' && used + 1 < capacity) out[used++] = *text++;
    out[used] = '\0';
}

}  // namespace

ResultCode QualifyObjectNameForVersion(uint32_t versionCode, const char* name, const char* kind,
                                       char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return ERR_INVALID_PARAMETER;
    NamespaceRecord record;
    const char* prefix = "Global";
    if (versionCode >= kVistaVersionCode) {
        ResultCode result = EnsureNamespace(&record);
        if (result == ERROR_CALL_NOT_IMPLEMENTED) {
            prefix = kSessionPrefix;
        } else if (result != RESULT_OK) {
            return result;
        } else {
            record.alias[sizeof(record.alias) - 1] = '\0';
            prefix = record.alias;
        }
    }
    out[0] = '\0';
    AppendCut(out, capacity, prefix);
    AppendCut(out, capacity, kind);
    AppendCut(out, capacity, name);
    return RESULT_OK;
}

ResultCode QualifyObjectName(const char* name, const char* kind, char* out, size_t capacity) {
    return QualifyObjectNameForVersion(GetWindowsVersionCode(), name, kind, out, capacity);
}

// The single-instance mutex and the comparison with the installed version.
#include "app/SetupController.h"

#include "app/Transaction.h"
#include "runtime/Runtime.h"
#include "sysutil/RegistryOps.h"

namespace {

constexpr char16_t kUninstallKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr uint32_t kVersionChars = 128;
constexpr size_t kMaxKeyChars = 259;

}  // namespace

int SetupController::AcquireInstance(const char* key) {
    if (!key || !key[0]) key = context.productCode.Ansi();

    char name[MAX_PATH] = {};
    if (QualifyObjectName(key, "\\Mutex", name, sizeof(name)) != RESULT_OK) return 0;

    // The mutex only marks that an instance runs; see InstanceGuard.
    if (!instance.Acquire(name)) return 0;
    // Whatever this start does, a run of the product that was interrupted
    // (killed, or the machine lost its power) is rolled back first, while
    // no other instance can start one.
    if (!context.productCode.IsEmpty()) {
        uint32_t undone = 0;
        RecoverInterruptedRun(context.productCode.WideString(), undone);
    }
    return 1;
}

int SetupController::CheckInstalledVersion(InstallState* state) {
    if (!state || context.productCode.IsEmpty()) return 0;

    RegistryLocation location;
    // A per-user installation's entry is the user's.
    location.root = context.scope == RUN_SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    location.subKey = kUninstallKey;
    location.subKey += context.productCode.WideString();
    if (location.subKey.size() > kMaxKeyChars) location.subKey.resize(kMaxKeyChars);
    location.valueName = u"DisplayVersion";
    location.key64 = 0;

    char16_t text[kVersionChars] = {};
    uint32_t count = kVersionChars;
    ResultCode rc = ReadRegistryString(&location, text, &count);
    if (rc == ERROR_FILE_NOT_FOUND) {
        *state = INSTALL_STATE_NOT_INSTALLED;
        return 1;
    }
    if (rc != RESULT_OK) return 0;
    text[kVersionChars - 1] = u'\0';
    *state = ClassifyInstalledVersion(text, context.version);
    return 1;
}

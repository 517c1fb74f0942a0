// Creating temporary items: random names, fail-if-exists, a protected DACL
// when elevated.
#include "sysutil/TemporaryItems.h"

#include <sddl.h>

#include "platform/SystemLibrary.h"
#include "sysutil/AdminToken.h"
#include "sysutil/TemporaryNameRules.h"

namespace {

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// bcrypt.h's BCryptGenRandom and BCRYPT_USE_SYSTEM_PREFERRED_RNG, declared
// here: the function is taken from the system directory at run time.
using GenRandomFunction = LONG(WINAPI*)(void* algorithm, unsigned char* buffer, ULONG count, ULONG flags);
constexpr ULONG kUseSystemPreferredRng = 0x00000002;
// advapi32's SystemFunction036 (RtlGenRandom), for systems without bcrypt.
using RtlGenRandomFunction = BOOLEAN(WINAPI*)(void* buffer, ULONG count);

// The process user's SID as text ("S-1-5-21-..."); empty when it cannot be
// had.
std::wstring ProcessUserSid() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return std::wstring();
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::wstring();
    std::string buffer(size, '\0');
    if (!GetTokenInformation(token.Get(), TokenUser, &buffer[0], size, &size)) return std::wstring();
    const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LocalMemory text;
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &sid)) return std::wstring();
    text.Reset(sid);
    return std::wstring(sid);
}

// The security attributes of a new item: none in a process without the
// Administrators' rights (the temporary directory's own inheritance then
// serves the user, who is the only one there); else a protected DACL with
// full access for SYSTEM, the Administrators and the user, inherited by a
// directory's entries.
class ItemSecurity {
public:
    // False when the process is elevated but the descriptor cannot be
    // made: the caller then creates nothing rather than an open item.
    bool Prepare(TemporaryItemKind kind) {
        if (!ProtectsTemporaryItems()) return true;
        if (!ProtectedItemDescriptor(kind, descriptor_)) return false;
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_.Get();
        attributes_.bInheritHandle = FALSE;
        return true;
    }
    SECURITY_ATTRIBUTES* Attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    LocalMemory descriptor_;
    SECURITY_ATTRIBUTES attributes_ = {};
};

bool NameIsTaken(const std::u16string& path) {
    return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool DrawSystemRandom(uint32_t& number) {
    static const GenRandomFunction genRandom =
        reinterpret_cast<GenRandomFunction>(reinterpret_cast<void*>(SystemFunctionAddress(L"bcrypt.dll", "BCryptGenRandom")));
    if (genRandom &&
        genRandom(nullptr, reinterpret_cast<unsigned char*>(&number), sizeof number, kUseSystemPreferredRng) >= 0)
        return true;
    static const RtlGenRandomFunction rtlGenRandom = reinterpret_cast<RtlGenRandomFunction>(
        reinterpret_cast<void*>(SystemFunctionAddress(L"advapi32.dll", "SystemFunction036")));
    if (rtlGenRandom && rtlGenRandom(&number, sizeof number)) return true;
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool ProtectsTemporaryItems() { return IsAdministrator(); }

bool ProtectedItemDescriptor(TemporaryItemKind kind, LocalMemory& descriptor) {
    const std::wstring user = ProcessUserSid();
    if (user.empty()) return false;
    // Full access for the three, inherited by a directory's files and
    // subdirectories; "P": nothing inherited from the parent.
    const wchar_t* flags = kind == TemporaryItemKind::Directory ? L"OICI" : L"";
    const std::wstring sddl = L"O:" + user + L"D:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)(A;" + flags +
                              L";FA;;;" + user + L")";
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &made, nullptr))
        return false;
    descriptor.Reset(made);
    return true;
}

ResultCode CreateFreshFile(const std::u16string& path, DWORD access, DWORD share, UniqueHandle& file) {
    ItemSecurity security;
    if (!security.Prepare(TemporaryItemKind::File)) return GetLastError() ? GetLastError() : ERR_FAILED;
    // CREATE_NEW fails on any existing name, a link included; with
    // FILE_FLAG_OPEN_REPARSE_POINT no reparse point is ever followed.
    file.Reset(CreateFileW(W(path), access, share, security.Attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error ? error : ERR_FAILED;
    }
    return RESULT_OK;
}

ResultCode CreateFreshDirectory(const std::u16string& path) {
    ItemSecurity security;
    if (!security.Prepare(TemporaryItemKind::Directory)) return GetLastError() ? GetLastError() : ERR_FAILED;
    if (CreateDirectoryW(W(path), security.Attributes())) return RESULT_OK;
    const DWORD error = GetLastError();
    return error ? error : ERR_FAILED;
}

ResultCode CreateTemporaryItem(TemporaryItemKind kind, const std::u16string& dir, TemporaryNameFormat format,
                               TemporaryNumberSource draw, std::u16string& created) {
    if (!format) return ERR_INVALID_PARAMETER;
    std::u16string parent = dir;
    if (parent.empty() || parent.back() != u'\\') parent.push_back(u'\\');
    for (uint32_t attempt = 1;; ++attempt) {
        uint32_t number = 0;
        if (draw) {
            number = draw();
        } else if (!DrawSystemRandom(number)) {
            return GetLastError();
        }
        const std::u16string name = format(parent, number);
        ResultCode rc = RESULT_OK;
        if (kind == TemporaryItemKind::Directory) {
            rc = CreateFreshDirectory(name);
        } else {
            UniqueHandle file;
            rc = CreateFreshFile(name, GENERIC_WRITE, 0, file);
        }
        if (rc == RESULT_OK) {
            created = name;
            return RESULT_OK;
        }
        const bool somethingThere = NameIsTaken(name);
        if (NextTemporaryNameStep(rc, somethingThere, attempt) == TemporaryNameStep::GiveUp) {
            // A name that was taken on the last try: every draw was.
            const bool taken = NextTemporaryNameStep(rc, somethingThere, 1) == TemporaryNameStep::DrawAgain;
            return taken ? ERR_FAILED : rc;
        }
    }
}

#include "app/InstanceGuard.h"

#include <vector>

#include "app/AbnormalEnd.h"
#include "sysutil/Handles.h"

namespace {

// One access-allowed entry of the mutex's DACL.
struct Grant {
    PSID sid;
    DWORD access;
};

// The SID of a well-known group into `buffer`; null when it cannot be made.
PSID WellKnownSid(WELL_KNOWN_SID_TYPE type, BYTE (&buffer)[SECURITY_MAX_SID_SIZE]) {
    DWORD size = sizeof buffer;
    return CreateWellKnownSid(type, nullptr, buffer, &size) ? buffer : nullptr;
}

// The SID of the account this process runs as, in `buffer`; null when the
// token cannot be read.
PSID ProcessUserSid(std::vector<BYTE>& buffer) {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    buffer.resize(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return nullptr;
    return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

// The mutex's security: full access for the creating account, the
// administrators and the system; SYNCHRONIZE alone (enough to open it and
// see it) for everyone and every authenticated user.
class InstanceSecurity {
public:
    bool Build() {
        const PSID user = ProcessUserSid(userBuffer_);
        const PSID admins = WellKnownSid(WinBuiltinAdministratorsSid, adminsBuffer_);
        const PSID system = WellKnownSid(WinLocalSystemSid, systemBuffer_);
        const PSID everyone = WellKnownSid(WinWorldSid, everyoneBuffer_);
        const PSID authenticated = WellKnownSid(WinAuthenticatedUserSid, authenticatedBuffer_);
        if (!user || !admins || !system || !everyone || !authenticated) return false;
        const Grant grants[] = {
            {user, MUTEX_ALL_ACCESS},      {admins, MUTEX_ALL_ACCESS},
            {system, MUTEX_ALL_ACCESS},    {everyone, SYNCHRONIZE},
            {authenticated, SYNCHRONIZE},
        };
        DWORD size = sizeof(ACL);
        for (const Grant& grant : grants)
            size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(grant.sid);
        acl_.resize(size);
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        if (!InitializeAcl(acl, size, ACL_REVISION)) return false;
        for (const Grant& grant : grants)
            if (!AddAccessAllowedAce(acl, ACL_REVISION, grant.access, grant.sid)) return false;
        return InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
    }
    SECURITY_DESCRIPTOR* Descriptor() { return &descriptor_; }

private:
    std::vector<BYTE> userBuffer_;
    BYTE adminsBuffer_[SECURITY_MAX_SID_SIZE];
    BYTE systemBuffer_[SECURITY_MAX_SID_SIZE];
    BYTE everyoneBuffer_[SECURITY_MAX_SID_SIZE];
    BYTE authenticatedBuffer_[SECURITY_MAX_SID_SIZE];
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_;
};

}  // namespace

bool InstanceGuard::Acquire(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    // Another instance's mutex: open, or there but closed to this account.
    HANDLE existing = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (existing) {
        CloseHandle(existing);
        return false;
    }
    if (GetLastError() == ERROR_ACCESS_DENIED) return false;

    InstanceSecurity security;
    if (!security.Build()) return false;
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = security.Descriptor();
    attributes.bInheritHandle = FALSE;
    HANDLE created = CreateMutexA(&attributes, FALSE, name);
    if (!created) return false;
    // Another instance that started between the test above and this call
    // made the mutex first: it is the one that runs.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(created);
        return false;
    }
    Release();
    mutex_ = created;
    NoteAbnormalEndInstance(mutex_);
    return true;
}

void InstanceGuard::Release() {
    if (mutex_ == nullptr) return;
    NoteAbnormalEndInstance(nullptr);
    CloseHandle(mutex_);
    mutex_ = nullptr;
}

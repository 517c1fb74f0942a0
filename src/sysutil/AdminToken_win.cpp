// The administrator check: an access check of the caller's token against a
// descriptor that only the Administrators may pass.
#include "sysutil/AdminToken.h"

#include <windows.h>

#include "sysutil/Handles.h"

namespace {

constexpr DWORD kAccessRead = 1;
constexpr DWORD kAccessWrite = 2;

// The thread's token, or the process's when the thread has none of its own.
UniqueHandle OpenCallerToken() {
    UniqueHandle token;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Receive())) return token;
    if (GetLastError() != ERROR_NO_TOKEN) return UniqueHandle();
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return token;
    return UniqueHandle();
}

// Whether `token` is granted read access by a descriptor whose DACL lets in
// the Administrators only.
bool PassesAdministratorsCheck(HANDLE token) {
    SidHandle administrators;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  administrators.Receive())) {
        return false;
    }

    LocalMemory descriptorMemory(LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
    if (!descriptorMemory) return false;
    PSECURITY_DESCRIPTOR descriptor = descriptorMemory.Get();
    if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;

    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) +
                          GetLengthSid(administrators.Get());
    LocalMemory aclMemory(LocalAlloc(LPTR, aclSize));
    if (!aclMemory) return false;
    PACL acl = static_cast<PACL>(aclMemory.Get());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION2)) return false;
    if (!AddAccessAllowedAce(acl, ACL_REVISION2, kAccessRead | kAccessWrite,
                             administrators.Get()))
        return false;
    if (!SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE)) return false;
    if (!SetSecurityDescriptorGroup(descriptor, administrators.Get(), FALSE)) return false;
    if (!SetSecurityDescriptorOwner(descriptor, administrators.Get(), FALSE)) return false;
    if (!IsValidSecurityDescriptor(descriptor)) return false;

    GENERIC_MAPPING mapping = {};
    mapping.GenericRead = kAccessRead;
    mapping.GenericWrite = kAccessWrite;
    mapping.GenericExecute = 0;
    mapping.GenericAll = kAccessRead | kAccessWrite;
    PRIVILEGE_SET privileges = {};
    DWORD privilegesSize = sizeof(privileges);
    DWORD granted = 0;
    BOOL member = FALSE;
    if (!AccessCheck(descriptor, token, kAccessRead, &mapping, &privileges, &privilegesSize,
                     &granted, &member)) {
        return false;
    }
    return member != FALSE;
}

}  // namespace

bool IsAdministrator() {
    // A thread that impersonates is asked about with its own token, and
    // keeps it: taking a copy of the process's token here and reverting
    // afterwards would silently hand the thread back the process's rights.
    UniqueHandle own;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, own.Receive()))
        return PassesAdministratorsCheck(own.Get());
    if (GetLastError() != ERROR_NO_TOKEN) return false;
    // Otherwise impersonating itself gives the thread a token of its own,
    // so that the access check has the impersonation token it requires.
    if (!ImpersonateSelf(SecurityImpersonation)) return false;
    bool member = false;
    {
        UniqueHandle token = OpenCallerToken();
        if (token) member = PassesAdministratorsCheck(token.Get());
    }
    if (!RevertToSelf()) return false;
    return member;
}

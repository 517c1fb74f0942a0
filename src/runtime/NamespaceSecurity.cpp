/*
 * Builds the security attributes and the low mandatory label that the private namespace gets when
 * it is created. NamespaceSecurity makes both SIDs, a DACL sized for exactly two allow entries and
 * an absolute descriptor that points at that DACL, so the attributes hold only while the object
 * lives. ApplyLowIntegrityLabel reaches the SDDL converter through an Advapi32 entry point loaded
 * on first use and changes only the label part of an object's security.
 */
#include "runtime/NamespaceSecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include <new>

namespace {

PSID CreateSid(SID_IDENTIFIER_AUTHORITY authority, DWORD rid) {
    PSID sid = nullptr;
    // One subauthority, which is enough for both SIDs used here; on failure null is returned.
    if (!AllocateAndInitializeSid(&authority, 1, rid, 0, 0, 0, 0, 0, 0, 0, &sid)) return nullptr;
    return sid;
}

DWORD LastErrorOrFailure() {
    DWORD error = GetLastError();
    // A failed call that left no error code still yields a nonzero result, so it never reads as
    // success (0).
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

typedef BOOL(WINAPI* ConvertStringSdFunction)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);

// Looked up once per process; the library stays loaded.
ConvertStringSdFunction ConvertStringSecurityDescriptor() {
    // Function-local static: it is initialised once, even when first calls race, and a null result
    // is kept too, so a missing export is not looked up again.
    static const ConvertStringSdFunction function = []() -> ConvertStringSdFunction {
        HMODULE advapi = LoadLibraryW(L"Advapi32.dll");
        if (advapi == nullptr) return nullptr;
        FARPROC address =
            GetProcAddress(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorW");
        return reinterpret_cast<ConvertStringSdFunction>(reinterpret_cast<void (*)()>(address));
    }();
    return function;
}

}  // namespace

PSID CreateAuthenticatedUsersSid() {
    return CreateSid(SID_IDENTIFIER_AUTHORITY{SECURITY_NT_AUTHORITY},
                     SECURITY_AUTHENTICATED_USER_RID);
}

NamespaceSecurity::NamespaceSecurity() : descriptor_(), attributes_() {
    authenticatedUsers_ = CreateAuthenticatedUsersSid();
    mandatoryLevel_ = CreateSid(SID_IDENTIFIER_AUTHORITY{SECURITY_MANDATORY_LABEL_AUTHORITY},
                                SECURITY_MANDATORY_LOW_RID);
    if (authenticatedUsers_ == nullptr || mandatoryLevel_ == nullptr) {
        error_ = LastErrorOrFailure();
        return;
    }
    // Each ACCESS_ALLOWED_ACE already holds the SID's first DWORD, hence the subtraction. Example:
    // 8 (ACL) + 2 × (12 − 4) + 12 + 12 = 48 bytes.
    const DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                          GetLengthSid(authenticatedUsers_) + GetLengthSid(mandatoryLevel_);
    dacl_ = static_cast<PACL>(operator new(aclSize, std::nothrow));
    if (dacl_ == nullptr) {
        error_ = ERROR_NOT_ENOUGH_MEMORY;
        return;
    }
    if (!InitializeAcl(dacl_, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAce(dacl_, ACL_REVISION, GENERIC_ALL, authenticatedUsers_) ||
        !AddAccessAllowedAce(dacl_, ACL_REVISION, GENERIC_ALL, mandatoryLevel_) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, dacl_, FALSE)) {
        error_ = LastErrorOrFailure();
        return;
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
}

NamespaceSecurity::~NamespaceSecurity() {
    // Also runs after any early return of the constructor; members that were never made are null
    // and skipped.
    operator delete(dacl_, std::nothrow);
    if (mandatoryLevel_ != nullptr) FreeSid(mandatoryLevel_);
    if (authenticatedUsers_ != nullptr) FreeSid(authenticatedUsers_);
}

bool ApplyLowIntegrityLabel(HANDLE object) {
    ConvertStringSdFunction convert = ConvertStringSecurityDescriptor();
    if (convert == nullptr) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The converter allocates a self-relative descriptor with LocalAlloc; it is released below
    // with LocalFree.
    if (!convert(L"S:(ML;;NW;;;LW)", SDDL_REVISION_1, &descriptor, nullptr)) return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL sacl = nullptr;
    bool applied = false;
    // The SACL pointer points into that descriptor, so it is applied before the LocalFree; a
    // descriptor without a SACL leaves present FALSE and nothing applied.
    if (GetSecurityDescriptorSacl(descriptor, &present, &sacl, &defaulted) && present) {
        // SetSecurityInfo returns an error code, not a BOOL; with LABEL_SECURITY_INFORMATION the
        // owner, group and DACL stay as they are.
        applied = SetSecurityInfo(object, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                                  nullptr, nullptr, sacl) == ERROR_SUCCESS;
    }
    LocalFree(descriptor);
    return applied;
}

// The namespace's security descriptor and label, checked on real kernel
// objects (the namespace itself cannot be made under Wine).
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RuntimeTestSupport.h"
#include "runtime/NamespaceSecurity.h"

namespace {

TEST(NamespaceSecurity, GrantsAuthenticatedUsersAndTheLevelSid) {
    NamespaceSecurity security;
    SECURITY_ATTRIBUTES* attributes = security.Attributes();
    ASSERT_NE(attributes, nullptr) << security.Error();
    EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(attributes->bInheritHandle);
    ASSERT_TRUE(IsValidSecurityDescriptor(attributes->lpSecurityDescriptor));

    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &dacl,
                                          &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 2u);
    const char* expected[] = {"S-1-5-11", "S-1-16-4096"};
    for (DWORD i = 0; i < 2; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(GENERIC_ALL));
        EXPECT_EQ(SidText(&allowed->SidStart), expected[i]);
    }

    // The system takes the attributes for a real object.
    HANDLE mutex = CreateMutexW(attributes, FALSE, nullptr);
    EXPECT_NE(mutex, nullptr) << GetLastError();
    if (mutex != nullptr) CloseHandle(mutex);
}

TEST(NamespaceSecurity, AuthenticatedUsersSid) {
    PSID sid = CreateAuthenticatedUsersSid();
    ASSERT_NE(sid, nullptr);
    EXPECT_EQ(SidText(sid), "S-1-5-11");
    FreeSid(sid);
}

// The label's outcome is ignored by the namespace; here it must at least
// not harm the object, and a label the system keeps must be the low one.
// (Wine accepts the label without storing it.)
TEST(NamespaceSecurity, LowLabelOnAKernelObject) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    const bool applied = ApplyLowIntegrityLabel(mutex);
    DWORD kept = 0;
    PACL sacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (applied && GetSecurityInfo(mutex, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                                   nullptr, nullptr, &sacl, &descriptor) == ERROR_SUCCESS) {
        kept = sacl != nullptr ? sacl->AceCount : 0;
        void* ace = nullptr;
        if (kept > 0 && GetAce(sacl, 0, &ace)) {
            auto* label = static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace);
            EXPECT_EQ(label->Header.AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
            EXPECT_EQ(SidText(&label->SidStart), "S-1-16-4096");
        }
        LocalFree(descriptor);
    }
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    std::printf("low label: %s, label entries kept: %lu\n", applied ? "accepted" : "refused",
                static_cast<unsigned long>(kept));
}

}  // namespace

// The single-instance mutex as other accounts meet it. Wine enforces no
// ACLs, so the DACL is read back and checked entry by entry.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <string>

#include "app/InstanceGuard.h"
#include "app/SetupController.h"
#include "runtime/Runtime.h"

namespace {

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    std::string result = text;
    LocalFree(text);
    return result;
}

std::string ProcessUserSidText() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "?";
    BYTE buffer[512];
    DWORD size = 0;
    const BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return ok ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : "?";
}

// SID text -> access mask of the handle's DACL, from access-allowed entries;
// "deny" counts the others.
std::map<std::string, DWORD> ReadDacl(HANDLE object) {
    std::map<std::string, DWORD> grants;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return grants;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            ++grants["other"];
            continue;
        }
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        grants[SidText(&ace->SidStart)] |= ace->Mask;
    }
    if (dacl == nullptr) grants["null DACL"] = GENERIC_ALL;
    LocalFree(descriptor);
    return grants;
}

void ExpectGuarded(HANDLE mutex) {
    ASSERT_NE(nullptr, mutex);
    const std::map<std::string, DWORD> expected = {
        {ProcessUserSidText(), MUTEX_ALL_ACCESS},
        {"S-1-5-32-544", MUTEX_ALL_ACCESS},  // administrators
        {"S-1-5-18", MUTEX_ALL_ACCESS},      // the system
        {"S-1-1-0", SYNCHRONIZE},            // everyone: may see it, not own or change it
        {"S-1-5-11", SYNCHRONIZE},           // authenticated users
    };
    EXPECT_EQ(expected, ReadDacl(mutex));
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(mutex, &flags));
    EXPECT_EQ(0u, flags & HANDLE_FLAG_INHERIT) << "the programs the installer starts must not hold it";
}

TEST(InstanceGuard, OthersMaySeeTheMutexButNotOwnOrChangeIt) {
    RuntimeStartup();
    const char name[] = "Local\\ZS-TEST-GUARD";
    {
        InstanceGuard guard;
        ASSERT_TRUE(guard.Acquire(name));
        ExpectGuarded(guard.Handle());

        InstanceGuard second;
        EXPECT_FALSE(second.Acquire(name));
        EXPECT_FALSE(second.Held());
        // The guard lets go on release and when it goes.
        guard.Release();
        EXPECT_FALSE(guard.Held());
        ASSERT_TRUE(second.Acquire(name));
    }
    InstanceGuard third;
    EXPECT_TRUE(third.Acquire(name));

    // The controller's mutex is the guard's.
    SetupController controller;
    controller.Context().productCode.AssignWide(u"{ZS-TEST-GUARDED}");
    ASSERT_EQ(1, controller.AcquireInstance(nullptr));
    ExpectGuarded(controller.MutexHandle());
    controller.Cleanup();
    EXPECT_EQ(nullptr, controller.MutexHandle());
}

}  // namespace

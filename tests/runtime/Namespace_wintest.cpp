// The namespace's bookkeeping against a stand-in for the namespace functions
// (Wine lacks them), with the real guard mutex and record mapping.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RuntimeTestSupport.h"
#include "platform/WindowsVersion.h"
#include "runtime/NamespaceApi.h"
#include "runtime/Runtime.h"

namespace {

// Fixed handle values the fake hands out; each recorded call compares its handle argument with
// them and appends " ?" when another value arrives, so a wrong handle shows up in the call list
// rather than passing silently.
const HMODULE kFakeKernel = reinterpret_cast<HMODULE>(0x7A000000);
const HANDLE kFakeBoundary = reinterpret_cast<HANDLE>(0xB0B0);
const HANDLE kFakeNamespace = reinterpret_cast<HANDLE>(0x5050);

// The names the tests expect EnsureNamespace to pass to the boundary and namespace calls, and to
// copy into the record.
const char kAlias[] = "NAMESPACE_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5";
const char kBoundary[] = "BOUNDARY_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5";

// Records every call, in order, with the arguments that matter.
class FakeNamespaceApi : public NamespaceApi {
public:
    // FindCreateFunctions returns this unchanged, so an error code here makes EnsureNamespace stop
    // before any boundary is made.
    ResultCode findResult = RESULT_OK;
    // FindCloseFunctions succeeds only while this is true and the module is kFakeKernel; TearDown
    // sets it back so CloseNamespace can clear the record.
    bool closeFunctions = true;
    bool boundaryFails = false;
    bool addSidFails = false;
    bool openSucceeds = false;
    bool createFails = false;
    std::vector<std::string> calls;
    std::vector<std::string> aces;  // "SID:mask" of the creation's DACL
    // Set from bInheritHandle of the attributes given to CreatePrivateNamespace; it starts true,
    // so a test expecting false shows the attributes were really read.
    bool inheritable = true;

    HMODULE KernelModule() override { return kFakeKernel; }
    ResultCode FindCreateFunctions(HMODULE module) override {
        calls.push_back(module == kFakeKernel ? "FindCreate" : "FindCreate(other)");
        return findResult;
    }
    bool FindCloseFunctions(HMODULE module) override {
        calls.push_back(module == kFakeKernel ? "FindClose" : "FindClose(other)");
        return closeFunctions && module == kFakeKernel;
    }
    HANDLE CreateBoundaryDescriptor(const char* name, ULONG flags) override {
        calls.push_back("CreateBoundary " + std::string(name) + " " + std::to_string(flags));
        // Fail sets the last error and returns null, so the code under test can read the reason
        // through GetLastError; the failure tests expect that code back as the result.
        if (boundaryFails) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        return kFakeBoundary;
    }
    BOOL AddSidToBoundaryDescriptor(HANDLE* boundary, PSID sid) override {
        calls.push_back("AddSid " + SidText(sid) + (*boundary == kFakeBoundary ? "" : " ?"));
        // Fail returns null, so comparing it with nullptr yields FALSE while the last error is
        // still set.
        if (addSidFails) return Fail(ERROR_INVALID_SID) != nullptr;
        return TRUE;
    }
    void DeleteBoundaryDescriptor(HANDLE boundary) override {
        calls.push_back(boundary == kFakeBoundary ? "DeleteBoundary" : "DeleteBoundary ?");
    }
    HANDLE OpenPrivateNamespace(HANDLE boundary, const char* alias) override {
        calls.push_back("Open " + std::string(alias) + (boundary == kFakeBoundary ? "" : " ?"));
        // Opening fails by default so that EnsureNamespace goes on to create; openSucceeds models
        // a namespace that already exists.
        return openSucceeds ? kFakeNamespace : Fail(ERROR_PATH_NOT_FOUND);
    }
    HANDLE CreatePrivateNamespace(SECURITY_ATTRIBUTES* attributes, HANDLE boundary,
                                  const char* alias) override {
        calls.push_back("Create " + std::string(alias) + (boundary == kFakeBoundary ? "" : " ?"));
        // The DACL is captured before the outcome is chosen, so aces holds the creation's security
        // even when creation is refused.
        InspectSecurity(attributes);
        return createFails ? Fail(ERROR_ACCESS_DENIED) : kFakeNamespace;
    }
    BOOL ClosePrivateNamespace(HANDLE privateNamespace, ULONG flags) override {
        // The flags go into the log so tests can check that shutdown closes with 0 ("Close 0").
        calls.push_back(std::string("Close") + (privateNamespace == kFakeNamespace ? "" : " ?") +
                        " " + std::to_string(flags));
        return TRUE;
    }
    void LabelNamespace(HANDLE privateNamespace) override {
        calls.push_back(privateNamespace == kFakeNamespace ? "Label" : "Label ?");
    }

private:
    static HANDLE Fail(DWORD error) {
        SetLastError(error);
        return nullptr;
    }
    // Turns each access-allowed ACE into "SID:mask" with the mask as eight hex digits, skipping
    // other ACE types; null attributes leave inheritable unchanged, and a missing or null DACL
    // leaves aces empty.
    void InspectSecurity(SECURITY_ATTRIBUTES* attributes) {
        aces.clear();
        if (attributes == nullptr) return;
        inheritable = attributes->bInheritHandle != FALSE;
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        if (!GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &dacl,
                                       &defaulted) ||
            !present || dacl == nullptr)
            return;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace)) continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
            char mask[16];
            std::snprintf(mask, sizeof(mask), "%08lX", static_cast<unsigned long>(allowed->Mask));
            aces.push_back(SidText(&allowed->SidStart) + ":" + mask);
        }
    }
};

class NamespaceTest : public ::testing::Test {
protected:
    // Shutting down first clears runtime state left by an earlier test before the fake is
    // installed, so every call this test triggers reaches fake_.
    void SetUp() override {
        RuntimeShutdown();
        SetNamespaceApi(&fake_);
    }
    // Shutdown and CloseNamespace run while the fake is still installed, so their calls reach it;
    // only then is the API reset to null.
    void TearDown() override {
        RuntimeShutdown();
        // Leave no stand-in handles in the record for the next test.
        fake_.closeFunctions = true;
        CloseNamespace();
        SetNamespaceApi(nullptr);
    }
    // Swapping hands back the calls so far and leaves the log empty, so each check sees only the
    // calls made since the previous one.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        calls.swap(fake_.calls);
        return calls;
    }

    FakeNamespaceApi fake_;
};

TEST_F(NamespaceTest, FirstUseCreatesTheNamespaceAndTheRecordKeepsIt) {
    NamespaceRecord copy;
    // Filling the copy with 0xCC shows that every checked field was written by EnsureNamespace
    // rather than left over.
    std::memset(&copy, 0xCC, sizeof(copy));
    ASSERT_EQ(EnsureNamespace(&copy), RESULT_OK);
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "FindCreate", std::string("CreateBoundary ") + kBoundary + " 0",
                           "AddSid S-1-5-11", std::string("Open ") + kAlias,
                           std::string("Create ") + kAlias, "Label"}));
    // 10000000 is GENERIC_ALL as eight hex digits; the two ACEs are the grants NamespaceSecurity
    // builds, and no other allowed ACE may appear.
    EXPECT_EQ(fake_.aces, (std::vector<std::string>{"S-1-5-11:10000000", "S-1-16-4096:10000000"}));
    EXPECT_FALSE(fake_.inheritable);

    EXPECT_EQ(copy.kernelModule, reinterpret_cast<uintptr_t>(kFakeKernel));
    EXPECT_EQ(copy.boundary, reinterpret_cast<uintptr_t>(kFakeBoundary));
    EXPECT_EQ(copy.privateNamespace, reinterpret_cast<uintptr_t>(kFakeNamespace));
    EXPECT_STREQ(copy.boundaryName, kBoundary);
    EXPECT_STREQ(copy.alias, kAlias);

    // The record read back through the mapping's name must equal the copy byte for byte, so the
    // copy is exactly the shared record.
    NamespaceRecord shared;
    ASSERT_TRUE(ReadRecord(shared));
    EXPECT_EQ(std::memcmp(&shared, &copy, sizeof(copy)), 0);

    // Later calls find the namespace in the record and create nothing.
    ASSERT_EQ(EnsureNamespace(nullptr), RESULT_OK);
    EXPECT_TRUE(Calls().empty());

    // The guard mutex must exist by name and be free once EnsureNamespace returns, which a fresh
    // thread taking it at once shows.
    HANDLE guard = OpenMutexA(SYNCHRONIZE, FALSE, ExpectedGuardName().c_str());
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(MutexIsFree(guard));
    CloseHandle(guard);
}

TEST_F(NamespaceTest, AnExistingNamespaceIsOpenedNotCreated) {
    fake_.openSucceeds = true;
    NamespaceRecord copy;
    ASSERT_EQ(EnsureNamespace(&copy), RESULT_OK);
    // With Open succeeding there is no Create, but the namespace is still labelled.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "FindCreate", std::string("CreateBoundary ") + kBoundary + " 0",
                           "AddSid S-1-5-11", std::string("Open ") + kAlias, "Label"}));
    EXPECT_EQ(copy.privateNamespace, reinterpret_cast<uintptr_t>(kFakeNamespace));
}

TEST_F(NamespaceTest, FailuresReportTheReasonAndLeaveNoHandles) {
    const struct {
        const char* what;
        void (*arrange)(FakeNamespaceApi&);
        ResultCode result;
        std::vector<std::string> calls;
    } cases[] = {
        {"functions missing", [](FakeNamespaceApi& f) { f.findResult = ERROR_PROC_NOT_FOUND; },
         ERROR_PROC_NOT_FOUND, {"FindCreate"}},
        {"no boundary", [](FakeNamespaceApi& f) { f.boundaryFails = true; },
         ERROR_NOT_ENOUGH_MEMORY, {"FindCreate", std::string("CreateBoundary ") + kBoundary + " 0"}},
        {"no SID", [](FakeNamespaceApi& f) { f.addSidFails = true; }, ERROR_INVALID_SID,
         {"FindCreate", std::string("CreateBoundary ") + kBoundary + " 0", "AddSid S-1-5-11",
          "DeleteBoundary"}},
        {"creation refused", [](FakeNamespaceApi& f) { f.createFails = true; }, ERROR_ACCESS_DENIED,
         {"FindCreate", std::string("CreateBoundary ") + kBoundary + " 0", "AddSid S-1-5-11",
          std::string("Open ") + kAlias, std::string("Create ") + kAlias, "DeleteBoundary"}},
    };
    for (const auto& c : cases) {
        // The fake is reset for each case so flags from the previous case do not carry over.
        fake_ = FakeNamespaceApi();
        c.arrange(fake_);
        NamespaceRecord copy;
        std::memset(&copy, 0xCC, sizeof(copy));
        EXPECT_EQ(EnsureNamespace(&copy), c.result) << c.what;
        EXPECT_EQ(Calls(), c.calls) << c.what;
        // The first alias byte still being 0xCC shows the copy is written only on success.
        EXPECT_EQ(static_cast<unsigned char>(copy.alias[0]), 0xCCu) << c.what;  // not copied

        NamespaceRecord shared;
        ASSERT_TRUE(ReadRecord(shared));
        EXPECT_EQ(shared.boundary, 0u) << c.what;
        EXPECT_EQ(shared.privateNamespace, 0u) << c.what;

        // The name stays unchanged and the error comes back.
        char out[16] = "untouched";
        // A code of 0x1000 needs the namespace, so qualifying a name reports the same error and
        // leaves the buffer as it was; Calls() then drops whatever this logged so the next case
        // starts clean.
        EXPECT_EQ(QualifyObjectNameForVersion(0x1000, "{P}", "\\Mutex", out, sizeof(out)), c.result)
            << c.what;
        EXPECT_STREQ(out, "untouched") << c.what;
        Calls();
    }

    // A shutdown after a failed creation has nothing to close.
    RuntimeStartup();
    Calls();
    RuntimeShutdown();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FindClose"}));
}

TEST_F(NamespaceTest, ShutdownClosesTheNamespaceAndAStartAfterItMakesANewOne) {
    ASSERT_EQ(RuntimeStartup(), RESULT_OK);
    EXPECT_EQ(Calls().back(), "Label");
    ASSERT_EQ(RuntimeShutdown(), RESULT_OK);
    // Shutdown order: find the close functions, close the namespace with flags 0, then delete the
    // boundary; the record's handles are zeroed while its names stay.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FindClose", "Close 0", "DeleteBoundary"}));
    NamespaceRecord shared;
    ASSERT_TRUE(ReadRecord(shared));
    EXPECT_EQ(shared.boundary, 0u);
    EXPECT_EQ(shared.privateNamespace, 0u);
    EXPECT_STREQ(shared.alias, kAlias);

    // A start after shutdown finds zero handles in the record and creates the namespace again,
    // ending with the label.
    ASSERT_EQ(RuntimeStartup(), RESULT_OK);
    EXPECT_EQ(Calls().back(), "Label");
    ASSERT_TRUE(ReadRecord(shared));
    EXPECT_EQ(shared.privateNamespace, reinterpret_cast<uintptr_t>(kFakeNamespace));
}

TEST_F(NamespaceTest, ShutdownWithoutTheCloseFunctionsLeavesTheRecord) {
    ASSERT_EQ(RuntimeStartup(), RESULT_OK);
    Calls();
    // Without the close functions, shutdown closes nothing and the record keeps the namespace
    // handle; TearDown turns them back on so CloseNamespace can clear it.
    fake_.closeFunctions = false;
    ASSERT_EQ(RuntimeShutdown(), RESULT_OK);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FindClose"}));
    NamespaceRecord shared;
    ASSERT_TRUE(ReadRecord(shared));
    EXPECT_EQ(shared.privateNamespace, reinterpret_cast<uintptr_t>(kFakeNamespace));
}

TEST_F(NamespaceTest, QualifiedNamesByWindowsVersion) {
    const std::string withAlias = std::string(kAlias) + "\\Mutex{C0DE}";
    // Codes of 0x225 and above take the alias, lower ones take "Global"; either way the kind comes
    // before the code, so "\\Mutex" and "{C0DE}" give "...\\Mutex{C0DE}".
    const struct {
        uint32_t version;
        const char* expected;
    } cases[] = {
        {0x1000, withAlias.c_str()},      // Windows 10
        {0x407, withAlias.c_str()},       // Windows 7
        {0x225, withAlias.c_str()},       // Vista
        {0xFFFFFFFFu, withAlias.c_str()}, // unknown ranks above every code
        {0x128, "Global\\Mutex{C0DE}"},   // Server 2008 and 2008 R2
        {0x121, "Global\\Mutex{C0DE}"},   // XP
        {0x95, "Global\\Mutex{C0DE}"},    // 95
    };
    for (const auto& c : cases) {
        char out[260];
        ASSERT_EQ(QualifyObjectNameForVersion(c.version, "{C0DE}", "\\Mutex", out, sizeof(out)),
                  RESULT_OK)
            << std::hex << c.version;
        EXPECT_STREQ(out, c.expected) << std::hex << c.version;
    }

    // Before Vista the namespace is not touched at all.
    NamespaceTest::TearDown();
    SetNamespaceApi(&fake_);
    Calls();
    char out[260];
    ASSERT_EQ(QualifyObjectNameForVersion(0x121, "{C0DE}", "\\Mutex", out, sizeof(out)), RESULT_OK);
    EXPECT_TRUE(Calls().empty());

    // This system's own version code (Windows 7 under Wine) takes the alias.
    ASSERT_EQ(QualifyObjectName("{C0DE}", "\\Mutex", out, sizeof(out)), RESULT_OK);
    // 549 is 0x225, the lowest code in the table above that takes the alias.
    EXPECT_STREQ(out, GetWindowsVersionCode() < 549 ? "Global\\Mutex{C0DE}" : withAlias.c_str());
}

// Functions that exist but do not work (Wine): names go into the session's
// own namespace, and nothing is created.
TEST_F(NamespaceTest, UnworkingFunctionsGiveSessionNames) {
    // With ERROR_CALL_NOT_IMPLEMENTED from the lookup, names fall back to "Local" even for a code
    // like 0x407, instead of returning the error as the failure cases do.
    fake_.findResult = ERROR_CALL_NOT_IMPLEMENTED;
    EXPECT_EQ(EnsureNamespace(nullptr), static_cast<ResultCode>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FindCreate"}));
    char out[260];
    ASSERT_EQ(QualifyObjectNameForVersion(0x407, "{C0DE}", "\\Mutex", out, sizeof(out)), RESULT_OK);
    EXPECT_STREQ(out, "Local\\Mutex{C0DE}");
}

TEST_F(NamespaceTest, QualifiedNamesAreCutToTheBuffer) {
    char out[8];
    std::memset(out, '#', sizeof(out));
    // A size of 5 keeps four characters and a terminator, "Glob" then NUL, and the sixth byte
    // stays '#', so nothing past the given size is written.
    ASSERT_EQ(QualifyObjectNameForVersion(0x121, "{C0DE}", "\\Mutex", out, 5), RESULT_OK);
    EXPECT_EQ(std::string(out, 6), std::string("Glob\0#", 6));

    std::memset(out, '#', sizeof(out));
    // A size of 1 leaves room only for the terminator.
    ASSERT_EQ(QualifyObjectNameForVersion(0x1000, "{C0DE}", "\\Mutex", out, 1), RESULT_OK);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '#');

    // A 260-character buffer holds the alias, the kind and a 38-character code.
    std::string code = "{" + std::string(36, 'A') + "}";
    char full[260];
    ASSERT_EQ(QualifyObjectNameForVersion(0x1000, code.c_str(), "\\Mutex", full, sizeof(full)),
              RESULT_OK);
    EXPECT_EQ(std::string(full), std::string(kAlias) + "\\Mutex" + code);
    // A 400-character code cannot fit; the name is cut to 259 characters plus the terminator and
    // the result is still RESULT_OK.
    std::string longName(400, 'n');
    ASSERT_EQ(QualifyObjectNameForVersion(0x1000, longName.c_str(), "\\Mutex", full, sizeof(full)),
              RESULT_OK);
    EXPECT_EQ(std::strlen(full), 259u);

    // A null or zero-sized buffer is rejected, while null code and kind count as empty, leaving
    // only "Global".
    EXPECT_EQ(QualifyObjectNameForVersion(0x121, "{C0DE}", "\\Mutex", nullptr, 8),
              ERR_INVALID_PARAMETER);
    EXPECT_EQ(QualifyObjectNameForVersion(0x121, "{C0DE}", "\\Mutex", out, 0), ERR_INVALID_PARAMETER);
    ASSERT_EQ(QualifyObjectNameForVersion(0x121, nullptr, nullptr, out, sizeof(out)), RESULT_OK);
    EXPECT_STREQ(out, "Global");
}

}  // namespace

// The runtime started and stopped against the real system. Under Wine the
// private namespace functions exist but end the process when called, so
// there the namespace counts as unavailable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "RuntimeTestSupport.h"
#include "platform/WindowsVersion.h"
#include "runtime/CryptoContext.h"
#include "runtime/NamespaceApi.h"
#include "runtime/Runtime.h"

namespace {

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { RuntimeShutdown(); }
    void TearDown() override { RuntimeShutdown(); }
};

TEST_F(RuntimeTest, StartsOnceAndStops) {
    ASSERT_EQ(CryptoLock, nullptr);
    EXPECT_EQ(RuntimeShutdown(), RESULT_OK);  // not started: nothing to do
    EXPECT_EQ(CurrentArithmeticInstance(), nullptr);

    ASSERT_EQ(RuntimeStartup(), RESULT_OK);
    HANDLE lock = CryptoLock;
    ArithmeticInstance* arithmetic = CurrentArithmeticInstance();
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(arithmetic, nullptr);
    EXPECT_EQ(arithmetic->Digits(), 512u);
    EXPECT_EQ(arithmetic->Base(), 256u);
    EXPECT_EQ(arithmetic->IoBase(), 16u);
    EXPECT_TRUE(MutexIsFree(lock));  // created unowned

    // The second start-up (the controller's) changes nothing.
    ASSERT_EQ(RuntimeStartup(), RESULT_OK);
    EXPECT_EQ(CryptoLock, lock);
    EXPECT_EQ(CurrentArithmeticInstance(), arithmetic);

    CacheCurveParameters(std::unique_ptr<CurveParameters>(new CurveParameters()));
    ASSERT_EQ(RuntimeShutdown(), RESULT_OK);
    EXPECT_EQ(CryptoLock, nullptr);
    EXPECT_EQ(CurrentArithmeticInstance(), nullptr);
    EXPECT_EQ(CachedCurveParameters(), nullptr);

    // A stopped runtime starts again.
    ASSERT_EQ(RuntimeStartup(), RESULT_OK);
    EXPECT_NE(CryptoLock, nullptr);
    EXPECT_NE(CurrentArithmeticInstance(), nullptr);
}

TEST_F(RuntimeTest, StartupLeavesTheNamedGuardAndRecord) {
    ASSERT_EQ(RuntimeStartup(), RESULT_OK);

    HANDLE guard = OpenMutexA(SYNCHRONIZE, FALSE, ExpectedGuardName().c_str());
    ASSERT_NE(guard, nullptr) << ExpectedGuardName();
    EXPECT_TRUE(MutexIsFree(guard));  // released after use
    CloseHandle(guard);

    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, ExpectedMappingName().c_str());
    ASSERT_NE(mapping, nullptr) << ExpectedMappingName();
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    MEMORY_BASIC_INFORMATION info = {};
    ASSERT_NE(VirtualQuery(view, &info, sizeof(info)), 0u);
    EXPECT_GE(info.RegionSize, 1024u);
    const NamespaceRecord* record = static_cast<const NamespaceRecord*>(view);
    EXPECT_STREQ(record->boundaryName, "BOUNDARY_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5");
    EXPECT_STREQ(record->alias, "NAMESPACE_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5");
    EXPECT_EQ(record->kernelModule, reinterpret_cast<uintptr_t>(GetModuleHandleW(L"kernel32")));
    if (RunningUnderWine()) {
        EXPECT_EQ(record->boundary, 0u);
        EXPECT_EQ(record->privateNamespace, 0u);
    }
    UnmapViewOfFile(view);
    CloseHandle(mapping);

    // The objects outlive the runtime: they stay until the process ends.
    ASSERT_EQ(RuntimeShutdown(), RESULT_OK);
    guard = OpenMutexA(SYNCHRONIZE, FALSE, ExpectedGuardName().c_str());
    EXPECT_NE(guard, nullptr);
    if (guard != nullptr) CloseHandle(guard);
    NamespaceRecord after;
    EXPECT_TRUE(ReadRecord(after));
}

TEST(RuntimeObjectNames, CarryTheDecimalProcessId) {
    const struct {
        DWORD pid;
        const char* guard;
        const char* mapping;
    } cases[] = {
        {1234, "Local\\ZerpaneV2_Mutex_1234", "Local\\ZerpaneV2_MapFile_1234"},
        {8, "Local\\ZerpaneV2_Mutex_8", "Local\\ZerpaneV2_MapFile_8"},
        {2147483644u, "Local\\ZerpaneV2_Mutex_2147483644", "Local\\ZerpaneV2_MapFile_2147483644"},
    };
    for (const auto& c : cases) {
        char name[RUNTIME_OBJECT_NAME_CHARS];
        FormatGuardMutexName(c.pid, name);
        EXPECT_STREQ(name, c.guard);
        FormatRecordMappingName(c.pid, name);
        EXPECT_STREQ(name, c.mapping);
    }
}

// What the real system gives: under Wine the namespace functions do not
// work and the name goes into the session's namespace; on Windows it
// carries the namespace's alias.
TEST_F(RuntimeTest, QualifyObjectNameOnThisSystem) {
    ASSERT_EQ(RuntimeStartup(), RESULT_OK);
    char out[260];
    std::memset(out, 'x', sizeof(out));
    ResultCode result = QualifyObjectName("{PRODUCT}", "\\Mutex", out, sizeof(out));
    if (GetWindowsVersionCode() < 549) {
        EXPECT_EQ(result, RESULT_OK);
        EXPECT_STREQ(out, "Global\\Mutex{PRODUCT}");
    } else if (RunningUnderWine()) {
        EXPECT_EQ(result, RESULT_OK);
        EXPECT_STREQ(out, "Local\\Mutex{PRODUCT}");
        // The name is usable for a real mutex.
        HANDLE mutex = CreateMutexA(nullptr, FALSE, out);
        EXPECT_NE(mutex, nullptr) << GetLastError();
        if (mutex != nullptr) CloseHandle(mutex);
    } else {
        EXPECT_EQ(result, RESULT_OK);
        EXPECT_STREQ(out, "NAMESPACE_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5\\Mutex{PRODUCT}");
    }
}

TEST(RunningUnderWine, AgreesWithTheHarness) {
    // The tests of this tree run under Wine; the prefix kind is set by it.
    if (std::getenv("ZS_PREFIX_KIND") != nullptr) {
        EXPECT_TRUE(RunningUnderWine());
    }
}

}  // namespace

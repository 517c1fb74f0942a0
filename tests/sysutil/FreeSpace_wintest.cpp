#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "sysutil/FreeSpace.h"

using namespace systest;

namespace {

TEST(FreeSpaceTest, AVolumeWithoutRoomIsNamedWithItsNumbers) {
    TempDir temp;
    const std::u16string dir = temp.WidePath();
    ASSERT_FALSE(dir.empty());
    wchar_t volume[MAX_PATH + 1] = {};
    ASSERT_TRUE(GetVolumePathNameW(W(dir).c_str(), volume, MAX_PATH));
    std::wstring name = volume;
    ASSERT_EQ(L'\\', name.back());
    name.pop_back();

    // Room for a small file, also in directories still to be made.
    std::u16string failure;
    EXPECT_EQ(0u, CheckFreeSpace({{dir + u"a.txt", 10}, {dir + u"new\\deeper\\b.txt", 5000}}, failure));
    EXPECT_EQ(u"", failure);

    // No volume holds this much. The text names the volume with the rounded
    // sum plus the margin, and what it has.
    const uint64_t huge = 1ull << 60;
    EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL),
              CheckFreeSpace({{dir + u"a.txt", 10}, {dir + u"new\\big.bin", huge}}, failure));
    const std::string text = U8(failure);
    const std::string expectedStart = "needs " + std::to_string(huge + 4096 + (1u << 20)) + " bytes on " +
                                      U8(std::u16string(name.begin(), name.end())) + ", ";
    EXPECT_EQ(0u, text.rfind(expectedStart, 0)) << text;
    EXPECT_EQ(" free", text.substr(text.size() - 5)) << text;
    const std::string free = text.substr(expectedStart.size(), text.size() - 5 - expectedStart.size());
    EXPECT_EQ(std::string::npos, free.find_first_not_of("0123456789")) << text;
    EXPECT_FALSE(free.empty());

    // Nothing to write: nothing to judge.
    EXPECT_EQ(0u, CheckFreeSpace({}, failure));
}

}  // namespace

// The copy's parameters go through the system's own command-line splitting
// and come back as they were written.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "appcore/UnattendedSwitches.h"

namespace {

// Splits a line with CommandLineToArgvW as the started copy would see it, drops argv[0], the
// program name, and frees the array with LocalFree as that call requires; a failed split gives no
// arguments.
std::vector<std::u16string> Split(const std::u16string& line) {
    std::vector<std::u16string> out;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count);
    if (!argv) return out;
    for (int i = 1; i < count; ++i) out.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    LocalFree(argv);
    return out;
}

TEST(UnattendedSwitchesWinTest, TheSystemSplitsTheCopysParametersBack) {
    const std::u16string log = u"C:\\日志 目录\\安装 记录.log";
    const std::u16string copy = u"C:\\Users\\A B\\AppData\\Local\\Temp\\Uninstallation_00001234.exe";
    const std::u16string launcher = u"C:\\Program Files (x86)\\Pub \"X\"\\uninstall.exe";
    const std::u16string park = u"C:\\Users\\A B\\AppData\\Local\\Temp\\Uninstallation_0000ABCD.exe";
    // The quoted copy path comes first as the program name; the launcher's embedded quotes and the
    // log's spaces and non-ASCII text must survive the split.
    const std::u16string line =
        QuoteArgument(copy) + u" " + CopyParameters(CopyDisplay::Silent, log, copy, launcher, park, 0x2A8);
    std::vector<std::u16string> args = Split(line);
    // Seven: /UNINSTALL, /S, /LOG, /UNINSTALLCOPY, /LAUNCHER, /LAUNCHERPARK and /LAUNCHERREPORT.
    ASSERT_EQ(7u, args.size());
    EXPECT_EQ(u"/UNINSTALL", args[0]);
    EXPECT_EQ(u"/S", args[1]);
    UnattendedSwitches s = ReadUnattendedSwitches(args);
    EXPECT_TRUE(s.logPath == log);
    EXPECT_TRUE(s.copyPath == copy);
    EXPECT_TRUE(s.launcherPath == launcher);
    EXPECT_TRUE(s.parkingPath == park);
    EXPECT_EQ(0x2A8u, s.reportHandle);
    EXPECT_TRUE(IsMarkedCopy(s, copy));
}

}  // namespace

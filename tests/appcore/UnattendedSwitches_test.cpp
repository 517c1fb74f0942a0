/*
 * Checks how the switches of an unattended run are read into UnattendedSwitches, how a running
 * module is recognised as the marked uninstaller copy, and how the copy's parameters are quoted
 * and assembled. ReadUnattendedSwitches takes the UTF-16 arguments without the program name.
 * CopyParameters builds the parameters that this reader takes back. IsMarkedCopy compares a module
 * path with the copyPath that was read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "appcore/UnattendedSwitches.h"

namespace {

// Turns UTF-8 literals, including the non-ASCII log path below, into the UTF-16 arguments the
// reader takes.
std::vector<std::u16string> Args(std::initializer_list<const char*> words) {
    std::vector<std::u16string> out;
    for (const char* w : words) out.push_back(U16(w));
    return out;
}

// Switch names match regardless of case, but only as whole names with a leading slash: "/HELPME",
// "-?" and "/H=1" are no help, and "/LOGFILE=x" is no log. /LOG takes its path after '=' or as the
// next argument, the last /LOG wins, and "/S" and "/UNINSTALL" leave these fields empty.
TEST(UnattendedSwitchesTest, ReadsHelpLogAndTheCopysMarks) {
    struct Case {
        std::vector<std::u16string> args;
        bool help;
        std::string log, copy, launcher, park;
    } cases[] = {
        {Args({}), false, "", "", "", ""},
        {Args({"/?"}), true, "", "", "", ""},
        {Args({"/S", "/h"}), true, "", "", "", ""},
        {Args({"/Help"}), true, "", "", "", ""},
        {Args({"/HELPME", "-?", "/H=1"}), false, "", "", "", ""},
        {Args({"/LOG=C:\\日志 目录\\a.log", "/S"}), false, "C:\\日志 目录\\a.log", "", "", ""},
        {Args({"/log", "D:\\x y.log", "/UNINSTALL"}), false, "D:\\x y.log", "", "", ""},
        {Args({"/LOG=a", "/LOG=b"}), false, "b", "", "", ""},
        {Args({"/LOG"}), false, "", "", "", ""},
        // A switch after "/LOG" is no path.
        {Args({"/LOG", "/S"}), false, "", "", "", ""},
        {Args({"/LOGFILE=x"}), false, "", "", "", ""},
        {Args({"/UNINSTALL", "/UninstallCopy=C:\\T\\Uninstallation_00001234.exe",
               "/LAUNCHER=C:\\P\\uninstall.exe", "/LAUNCHERPARK=C:\\T\\Uninstallation_00005678.exe"}),
         false, "", "C:\\T\\Uninstallation_00001234.exe", "C:\\P\\uninstall.exe",
         "C:\\T\\Uninstallation_00005678.exe"},
    };
    for (const Case& c : cases) {
        UnattendedSwitches s = ReadUnattendedSwitches(c.args);
        const std::string where = c.args.empty() ? "<none>" : U8(c.args[0]);
        EXPECT_EQ(c.help, s.help) << where;
        EXPECT_EQ(c.log, U8(s.logPath)) << where;
        EXPECT_EQ(c.copy, U8(s.copyPath)) << where;
        EXPECT_EQ(c.launcher, U8(s.launcherPath)) << where;
        EXPECT_EQ(c.park, U8(s.parkingPath)) << where;
    }
}

// The report handle's mark is a plain decimal number; anything else is no
// handle at all.
TEST(UnattendedSwitchesTest, ReadsTheReportHandle) {
    // Digits only, up to 4294967295; one past it, a hex prefix, a sign, a leading space, no
    // digits, no '=' and a longer switch name all give 0.
    const struct {
        const char* argument;
        uint32_t handle;
    } cases[] = {
        {"/LAUNCHERREPORT=1244", 1244},
        {"/launcherreport=4294967295", 0xFFFFFFFFu},
        {"/LAUNCHERREPORT=4294967296", 0},
        {"/LAUNCHERREPORT=0x4d8", 0},
        {"/LAUNCHERREPORT=-4", 0},
        {"/LAUNCHERREPORT= 12", 0},
        {"/LAUNCHERREPORT=", 0},
        {"/LAUNCHERREPORT", 0},
        {"/LAUNCHERREPORTS=12", 0},
    };
    for (const auto& c : cases) {
        const UnattendedSwitches s = ReadUnattendedSwitches(Args({c.argument}));
        EXPECT_EQ(c.handle, s.reportHandle) << c.argument;
        // The report switch begins with "/LAUNCHER" yet never fills launcherPath, so the launcher
        // switch is matched by its whole name.
        EXPECT_TRUE(s.launcherPath.empty()) << c.argument;
    }
}

// The module must equal the read copyPath as a whole string, ignoring case; a different number, an
// extra suffix, an empty module, or switches with no copyPath all fail.
TEST(UnattendedSwitchesTest, OnlyTheMarkedCopyIsTheCopy) {
    UnattendedSwitches marked;
    marked.copyPath = u"C:\\Temp\\Uninstallation_00001234.exe";
    struct Case {
        const UnattendedSwitches& switches;
        std::u16string module;
        bool copy;
    } cases[] = {
        {marked, u"C:\\Temp\\Uninstallation_00001234.exe", true},
        {marked, u"c:\\temp\\UNINSTALLATION_00001234.EXE", true},
        {marked, u"C:\\Temp\\Uninstallation_00001235.exe", false},
        {marked, u"C:\\Temp\\Uninstallation_00001234.exe.bak", false},
        {marked, u"C:\\Downloads\\Setup.exe", false},
        {marked, u"", false},
        {UnattendedSwitches(), u"C:\\Temp\\Uninstallation_00001234.exe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.copy, IsMarkedCopy(c.switches, c.module)) << U8(c.module);
}

// Every argument is wrapped in quotes, even a plain one; backslashes are doubled only before a
// quote or the closing quote, and an embedded quote gets its own backslash, so a\"b becomes
// "a\\\"b".
TEST(UnattendedSwitchesTest, ArgumentsAreQuotedToComeBackWhole) {
    struct Case {
        std::string argument, quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"C:\\a b\\x.log", "\"C:\\a b\\x.log\""},
        {"C:\\dir\\", "\"C:\\dir\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.quoted, U8(QuoteArgument(U16(c.argument)))) << c.argument;

    // The order is /UNINSTALL, then /S for Silent or /PASSIVE for Passive, then /LOG and the copy,
    // launcher and parking switches, each quoted whole with its name, and last /LAUNCHERREPORT in
    // plain decimal.
    EXPECT_EQ("/UNINSTALL /S \"/LOG=C:\\l og.txt\" \"/UNINSTALLCOPY=C:\\T\\U_1.exe\" "
              "\"/LAUNCHER=C:\\P Q\\uninstall.exe\" \"/LAUNCHERPARK=C:\\T\\U_2.exe\" /LAUNCHERREPORT=1244",
              U8(CopyParameters(CopyDisplay::Silent, u"C:\\l og.txt", u"C:\\T\\U_1.exe", u"C:\\P Q\\uninstall.exe",
                                u"C:\\T\\U_2.exe", 1244)));
    // Wizard adds no display switch; an empty log path drops /LOG, and a handle of 0 drops
    // /LAUNCHERREPORT.
    EXPECT_EQ("/UNINSTALL \"/UNINSTALLCOPY=c\" \"/LAUNCHER=l\" \"/LAUNCHERPARK=p\"",
              U8(CopyParameters(CopyDisplay::Wizard, u"", u"c", u"l", u"p", 0)));
    EXPECT_EQ("/UNINSTALL /PASSIVE \"/UNINSTALLCOPY=c\" \"/LAUNCHER=l\" \"/LAUNCHERPARK=p\"",
              U8(CopyParameters(CopyDisplay::Passive, u"", u"c", u"l", u"p", 0)));
}

}  // namespace

// The command line as the system splits it: the "/D=" tail found in the raw
// text, and the parameters the installed uninstaller gives its temporary
// copy, which the strict reading must accept.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "appcore/CommandLine.h"
#include "appcore/UnattendedSwitches.h"

namespace {

// Splits a whole command line the way the process itself would, through CommandLineToArgvW, so the
// tests see the same arguments; the char16_t and wchar_t casts rely on both being 16-bit units on
// Windows. A failed split gives an empty list, and the array the call returns is released with
// LocalFree, as that function requires.
std::vector<std::u16string> SystemSplit(const std::u16string& line) {
    std::vector<std::u16string> out;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count);
    if (!argv) return out;
    for (int i = 0; i < count; ++i) out.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    LocalFree(argv);
    return out;
}

// Brackets each argument so its edges and inner spaces show, e.g. {"/S", "/D=C:\\a b"} gives
// "[/S][/D=C:\\a b]".
std::string Shown(const std::vector<std::u16string>& arguments) {
    std::string shown;
    for (const auto& a : arguments) shown += "[" + U8(a) + "]";
    return shown;
}

TEST(CommandLineWinTest, InstallDirTailWithTheSystemsSplit) {
    const struct {
        const char* line;
        const char* arguments;
    } cases[] = {
        {"\"C:\\Users\\A B\\Setup.exe\" /S /D=C:\\Program Files\\Custom Dir",
         "[/S][/D=C:\\Program Files\\Custom Dir]"},
        {"Setup.exe /S /d=C:\\a \"b\" c ", "[/S][/d=C:\\a \"b\" c]"},
        {"Setup.exe \"/LOG=C:\\x /D=y.log\" /D=C:\\z", "[/LOG=C:\\x /D=y.log][/D=C:\\z]"},
        {"Setup.exe \"/LOG=C:\\x\\\\\" /D=C:\\z z", "[/LOG=C:\\x\\][/D=C:\\z z]"},
        {"Setup.exe /D=C:\\a /S", "[/D=C:\\a][/S]"},
        {"Setup.exe \"/LOG=a /D=b\" \"/D=C:\\c\"", "[/LOG=a /D=b][/D=C:\\c]"},
        {"Setup.exe /DIR=\"C:\\a b\" INSTALLDIR=\"C:\\a b\"", "[/DIR=C:\\a b][INSTALLDIR=C:\\a b]"},
    };
    // As the expectations show, a final unquoted /D= in either case keeps the rest of the raw
    // text, with its spaces and quotes, and drops trailing spaces. A /D= inside a quoted argument,
    // or one followed by another switch, is split as usual.
    for (const auto& c : cases)
        EXPECT_EQ(c.arguments, Shown(CommandLineArguments(U16(c.line), &SystemSplit))) << c.line;
}

TEST(CommandLineWinTest, TheCopysParametersAreASwitchesLine) {
    const std::u16string copy = u"C:\\Users\\A B\\AppData\\Local\\Temp\\Uninstallation_00001234.exe";
    const std::u16string line =
        QuoteArgument(copy) + u" " +
        CopyParameters(CopyDisplay::Silent, u"C:\\Logs \\D=x\\a.log", copy, u"C:\\Program Files (x86)\\P /D=Q\\uninstall.exe",
                       u"C:\\Users\\A B\\AppData\\Local\\Temp\\Uninstallation_0000ABCD.exe", 0x2A8);
    // The log and launcher paths carry "\\D=" and " /D=" text. The empty installDir shows that
    // quoting keeps them inside their own arguments.
    const CommandLineSwitches s = ReadSwitches(CommandLineArguments(line, &SystemSplit));
    EXPECT_EQ("", U8(s.invalidArgument)) << U8(line);
    EXPECT_EQ(RUN_MODE_UNINSTALL, s.runMode);
    EXPECT_TRUE(s.silent);
    EXPECT_TRUE(s.installDir.empty());

    const CommandLineSwitches passive = ReadSwitches(CommandLineArguments(
        QuoteArgument(copy) + u" " + CopyParameters(CopyDisplay::Passive, u"", copy, u"l", u"p", 0), &SystemSplit));
    EXPECT_EQ("", U8(passive.invalidArgument));
    // The passive copy is read as both passive and silent.
    EXPECT_TRUE(passive.passive);
    EXPECT_TRUE(passive.silent);
}

}  // namespace

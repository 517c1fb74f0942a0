/*
 * Checks the naming helpers for temporary files: the package directory and uninstaller-copy names
 * built from a base directory and a number, the " (n)" numbering of a file name, and the cmd.exe
 * command line that deletes a file from its own directory. Each helper is a free function, and its
 * UTF-16 result is compared through U8 against narrow literals.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "appcore/TemporaryNames.h"

namespace {

TEST(TemporaryNamesTest, NamesAndTheCut) {
    // The number is printed as eight uppercase hex digits, so 0x7FFF becomes 00007FFF and 10
    // becomes 0000000A; it is appended to the base as given, with no second backslash after the
    // one the base already ends with.
    EXPECT_EQ("C:\\T\\ZerpaneV2Package_00007FFF\\", U8(PackageDirName(u"C:\\T\\", 0x7FFF)));
    EXPECT_EQ("C:\\T\\Uninstallation_0000000A.exe", U8(UninstallerCopyName(u"C:\\T\\", 10)));
    // An empty base yields the bare relative name, still ending in a backslash.
    EXPECT_EQ("ZerpaneV2Package_ABCDEF12\\", U8(PackageDirName(u"", 0xABCDEF12u)));
    // Cut to what a 260-character buffer holds.
    std::u16string longDir(250, u'd');
    // 250 characters plus the 26 of the package name come to 276, cut to 259 so that a terminating
    // null still fits in 260.
    EXPECT_EQ(259u, PackageDirName(longDir, 1).size());
}

// Number 1 leaves the name alone; any other number goes in as " (n)" before the extension, which
// starts at the last dot after the last backslash, so the dot in "T.d" is no extension and a name
// without one gets the suffix at its end.
TEST(TemporaryNamesTest, NumberedNames) {
    struct Case {
        const char16_t* name;
        uint32_t number;
        const char* expected;
    } cases[] = {
        {u"C:\\T\\Hello_20261213_101502.log", 1, "C:\\T\\Hello_20261213_101502.log"},
        {u"C:\\T\\Hello_20261213_101502.log", 2, "C:\\T\\Hello_20261213_101502 (2).log"},
        {u"C:\\T\\Hello 1.0_20261213_101502.log", 17, "C:\\T\\Hello 1.0_20261213_101502 (17).log"},
        {u"C:\\T.d\\noext", 3, "C:\\T.d\\noext (3)"},
        {u"plain", 2, "plain (2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, U8(NumberedFileName(c.name, c.number)));
}

TEST(TemporaryNamesTest, SelfDeleteCommandNamesOnlyTheFile) {
    const std::u16string system = u"C:\\Windows\\system32";
    struct Case {
        const char16_t* path;
        bool made;
        const char* command;
        const char* workingDir;
    } cases[] = {
        // The directory (a user's profile, which may hold '%' or spaces)
        // never reaches the interpreter's command line.
        {u"C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\Uninstallation_00001234.exe", true,
         "\"C:\\Windows\\system32\\cmd.exe\" /d /c del /f /q \"Uninstallation_00001234.exe\" >nul 2>nul & if exist \"Uninstallation_00001234.exe\" \"C:\\Windows\\system32\\ping.exe\" -n 3 127.0.0.1 >nul & del /f /q \"Uninstallation_00001234.exe\" >nul 2>nul & if exist \"Uninstallation_00001234.exe\" \"C:\\Windows\\system32\\ping.exe\" -n 6 127.0.0.1 >nul & del /f /q \"Uninstallation_00001234.exe\" >nul 2>nul",
         "C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\"},
        {u"C:\\Users\\100%PATH%\\Temp\\Uninstallation_00001234.exe", true,
         "\"C:\\Windows\\system32\\cmd.exe\" /d /c del /f /q \"Uninstallation_00001234.exe\" >nul 2>nul & if exist \"Uninstallation_00001234.exe\" \"C:\\Windows\\system32\\ping.exe\" -n 3 127.0.0.1 >nul & del /f /q \"Uninstallation_00001234.exe\" >nul 2>nul & if exist \"Uninstallation_00001234.exe\" \"C:\\Windows\\system32\\ping.exe\" -n 6 127.0.0.1 >nul & del /f /q \"Uninstallation_00001234.exe\" >nul 2>nul",
         "C:\\Users\\100%PATH%\\Temp\\"},
        // A name the interpreter would read itself: left to the restart.
        {u"C:\\T\\a%PATH%.exe", false, "", ""},
        {u"C:\\T\\a!b!.exe", false, "", ""},
        {u"C:\\T\\a\"b.exe", false, "", ""},
        {u"C:\\T\\a\nb.exe", false, "", ""},
        {u"Uninstallation_00001234.exe", false, "", ""},
        {u"C:\\T\\", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.path));
        // Both outputs start as "untouched" so that a refused path shows them left unchanged
        // rather than cleared.
        std::u16string command = u"untouched", workingDir = u"untouched";
        // Refused as well: a bare file name with no directory, and a path ending in a backslash
        // with no file name.
        EXPECT_EQ(c.made, SelfDeleteCommand(system, c.path, command, workingDir));
        EXPECT_EQ(c.made ? c.command : "untouched", U8(command));
        EXPECT_EQ(c.made ? c.workingDir : "untouched", U8(workingDir));
    }
    std::u16string command, workingDir;
    // An empty system directory refuses the command.
    EXPECT_FALSE(SelfDeleteCommand(u"", u"C:\\T\\x.exe", command, workingDir));
    // A system directory given with its trailing backslash.
    ASSERT_TRUE(SelfDeleteCommand(u"C:\\W\\", u"C:\\T\\x.exe", command, workingDir));
    EXPECT_EQ("\"C:\\W\\cmd.exe\" /d /c del /f /q \"x.exe\" >nul 2>nul & if exist \"x.exe\" \"C:\\W\\ping.exe\" -n 3 127.0.0.1 >nul & del /f /q \"x.exe\" >nul 2>nul & if exist \"x.exe\" \"C:\\W\\ping.exe\" -n 6 127.0.0.1 >nul & del /f /q \"x.exe\" >nul 2>nul", U8(command));
}

}  // namespace

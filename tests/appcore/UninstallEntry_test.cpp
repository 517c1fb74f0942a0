// The values of the product's uninstall entry from the product's facts,
// and the choice of the uninstaller among the installed files.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TestSupport.h"
#include "appcore/UninstallEntry.h"

namespace {

// name -> "sz:text" or "dword:n", and the order of the names.
std::map<std::string, std::string> Values(const UninstallEntryFacts& facts, std::string* order = nullptr) {
    // A name written twice fails the test, because in the map a later value would silently
    // overwrite the first.
    std::map<std::string, std::string> out;
    for (const UninstallEntryValue& value : UninstallEntryValues(facts)) {
        const std::string name = U8(value.name);
        EXPECT_EQ(0u, out.count(name)) << name << " written twice";
        out[name] = value.isDword ? "dword:" + std::to_string(value.number) : "sz:" + U8(value.text);
        if (order) *order += name + " ";
    }
    return out;
}

// 5000 bytes give EstimatedSize 5, since 5000/1024 is about 4.9 and rounds up. allowRepair and
// displayIcon stay unset, which the first test shows as NoRepair 1 and the uninstaller as the
// icon.
UninstallEntryFacts Facts() {
    UninstallEntryFacts facts;
    facts.productName = u"Hello";
    facts.publisher = u"Pelmora";
    facts.versionText = u"6,2,3,11";
    facts.installDir = u"C:\\Program Files\\Pelmora\\Hello";
    facts.uninstaller = u"C:\\Program Files\\Pelmora\\Hello\\uninstall.exe";
    facts.installedBytes = 5000;
    facts.installDate = u"20261214";
    return facts;
}

// Exactly these eleven values are written. The uninstall strings quote the uninstaller, and the
// quiet one adds /S. DisplayIcon falls back to the unquoted uninstaller path, and ModifyPath is
// absent without repair.
TEST(UninstallEntry, ValuesFromTheFacts) {
    const std::map<std::string, std::string> values = Values(Facts());
    const std::map<std::string, std::string> expected = {
        {"DisplayName", "sz:Hello"},
        {"DisplayVersion", "sz:6,2,3,11"},  // the script's text, not a reformatted version
        {"Publisher", "sz:Pelmora"},
        {"InstallLocation", "sz:C:\\Program Files\\Pelmora\\Hello"},
        {"InstallDate", "sz:20261214"},
        {"EstimatedSize", "dword:5"},
        {"NoModify", "dword:1"},
        {"NoRepair", "dword:1"},
        {"UninstallString", "sz:\"C:\\Program Files\\Pelmora\\Hello\\uninstall.exe\""},
        {"QuietUninstallString", "sz:\"C:\\Program Files\\Pelmora\\Hello\\uninstall.exe\" /S"},
        {"DisplayIcon", "sz:C:\\Program Files\\Pelmora\\Hello\\uninstall.exe"},
    };
    EXPECT_EQ(expected, values);
}

// allowRepair adds ModifyPath, the quoted uninstaller with /REPAIR, and turns NoRepair to 0 while
// NoModify stays 1; a given icon replaces the uninstaller as DisplayIcon, its ",0" included.
TEST(UninstallEntry, RepairIconAndMissingUninstaller) {
    UninstallEntryFacts facts = Facts();
    facts.allowRepair = true;
    facts.displayIcon = u"C:\\Program Files\\Pelmora\\Hello\\hello.exe,0";
    std::map<std::string, std::string> values = Values(facts);
    EXPECT_EQ("sz:\"C:\\Program Files\\Pelmora\\Hello\\uninstall.exe\" /REPAIR", values["ModifyPath"]);
    EXPECT_EQ("dword:0", values["NoRepair"]);
    EXPECT_EQ("dword:1", values["NoModify"]);
    EXPECT_EQ("sz:C:\\Program Files\\Pelmora\\Hello\\hello.exe,0", values["DisplayIcon"]);

    // Without an uninstaller the entry offers nothing to run, a repair
    // neither.
    facts.uninstaller.clear();
    values = Values(facts);
    for (const char* name : {"UninstallString", "QuietUninstallString", "ModifyPath"})
        EXPECT_EQ(0u, values.count(name)) << name;
    // NoRepair returns to 1 although allowRepair is still set, and the given icon stays.
    EXPECT_EQ("dword:1", values["NoRepair"]);
    EXPECT_EQ("sz:C:\\Program Files\\Pelmora\\Hello\\hello.exe,0", values["DisplayIcon"]);
}

// Kilobytes are rounded up and capped at 0xFFFFFFFF: 1025 bytes give 2, 3584000 gives exactly
// 3500, and anything above the cap, up to the largest 64-bit value, stays at 0xFFFFFFFF instead of
// wrapping.
TEST(UninstallEntry, EstimatedSizeRoundsUpToKilobytes) {
    const struct {
        uint64_t bytes;
        uint32_t kib;
    } cases[] = {
        {0, 0}, {1, 1}, {1023, 1}, {1024, 1}, {1025, 2}, {3584000, 3500},
        {0xFFFFFFFFull * 1024, 0xFFFFFFFFu}, {0xFFFFFFFFull * 1024 + 1, 0xFFFFFFFFu}, {~0ull, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(c.kib, EstimatedSizeKiB(c.bytes)) << c.bytes;
}

// Year, month and day are zero-padded to four, two and two digits, so year 999 prints as 0999.
TEST(UninstallEntry, InstallDateIsEightDigits) {
    EXPECT_EQ(u"20261214", InstallDateText(2026, 12, 14));
    EXPECT_EQ(u"20270105", InstallDateText(2027, 1, 5));
    EXPECT_EQ(u"09990101", InstallDateText(999, 1, 1));
}

// A candidate is a file whose name contains "uninstall", ignoring case. One lying directly in the
// directory wins, the directory compared without case and only up to a separator. Otherwise a
// candidate elsewhere is taken, as the Hello2 file is in the fifth case. -1 means there is no
// candidate.
TEST(UninstallEntry, ChoosesTheUninstallerInTheInstallDirectory) {
    const std::u16string dir = u"C:\\Apps\\Hello";
    const struct {
        std::vector<std::u16string> files;
        int chosen;
    } cases[] = {
        {{u"C:\\Apps\\Hello\\hello.exe", u"C:\\Apps\\Hello\\readme.txt"}, -1},
        {{u"C:\\Apps\\Hello\\hello.exe", u"C:\\Apps\\Hello\\uninstall.exe"}, 1},
        // One in a sub-directory counts only when none lies in the directory.
        {{u"C:\\Apps\\Hello\\bin\\uninstall.exe", u"c:\\apps\\hello\\Hello-Uninstall.EXE"}, 1},
        {{u"C:\\Apps\\Hello\\bin\\uninstall.exe", u"C:\\Apps\\Hello\\hello.exe"}, 0},
        // A neighbour whose name begins like the directory's is no match.
        {{u"C:\\Apps\\Hello2\\uninstall.exe", u"C:\\Apps\\Hello\\sub\\uninstall.exe"}, 0},
        {{u"C:\\Apps\\Hello2\\uninstall.exe", u"C:\\Apps\\Hello\\uninstall.exe"}, 1},
        {{u"C:\\Apps\\Hello\\uninstall.exe.txt"}, 0},  // contains the text: the rule's own choice
        {{u"C:\\Apps\\Hello\\uninst.exe"}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.chosen, ChooseUninstaller(c.files, dir)) << U8(c.files[0]);
        // The directory given with a trailing backslash must choose the same file.
        EXPECT_EQ(c.chosen, ChooseUninstaller(c.files, dir + u"\\")) << U8(c.files[0]);
    }
    // With an empty directory, the lone candidate is still chosen.
    EXPECT_EQ(0, ChooseUninstaller({u"C:\\Apps\\Hello\\uninstall.exe"}, u""));
}

}  // namespace

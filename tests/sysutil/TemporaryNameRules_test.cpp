/*
 * Table tests for three naming rules: when a failed creation should draw another random name,
 * which names in the temporary directory are package directories or uninstaller copies, and which
 * image names count as uninstallers.
 */
#include <gtest/gtest.h>

#include <string>

#include "sysutil/TemporaryNameRules.h"

namespace {

TEST(TemporaryNameRules, WhenToDrawAgain) {
    struct Case {
        uint32_t error;
        bool somethingThere;
        uint32_t attempt;
        // The draw number, counted from 1. It is compared with MAX_TEMPORARY_NAME_DRAWS.
        TemporaryNameStep step;
    } cases[] = {
        {80, true, 1, TemporaryNameStep::DrawAgain},    // ERROR_FILE_EXISTS
        {183, true, 1, TemporaryNameStep::DrawAgain},   // ERROR_ALREADY_EXISTS
        {183, false, 1, TemporaryNameStep::DrawAgain},  // gone again since
        {5, true, 1, TemporaryNameStep::DrawAgain},     // a directory at a file's name
        {5, false, 1, TemporaryNameStep::GiveUp},       // no right to create there at all
        {3, false, 1, TemporaryNameStep::GiveUp},       // no such directory
        {112, false, 1, TemporaryNameStep::GiveUp},     // disk full
        {80, true, MAX_TEMPORARY_NAME_DRAWS - 1, TemporaryNameStep::DrawAgain},
        {80, true, MAX_TEMPORARY_NAME_DRAWS, TemporaryNameStep::GiveUp},
    };
    // Error 5 means draw again only when something already sits at the name. The attempt limit
    // wins even over an error that would otherwise retry.
    for (const Case& c : cases) {
        EXPECT_EQ(c.step, NextTemporaryNameStep(c.error, c.somethingThere, c.attempt))
            << c.error << " " << c.somethingThere << " " << c.attempt;
    }
}

// A name counts as ours only if it has the prefix in any letter case and then exactly eight hex
// digits. Copies must end in ".exe", and package directories must have no suffix at all.
TEST(TemporaryNameRules, WhichNamesAreOurs) {
    struct Case {
        const char16_t* name;
        TemporaryNameKind kind;
    } cases[] = {
        {u"ZerpaneV2Package_0000ABCD", TemporaryNameKind::PackageDir},
        {u"zerpanev2package_deadbeef", TemporaryNameKind::PackageDir},
        {u"Uninstallation_00C0FFEE.exe", TemporaryNameKind::UninstallerCopy},
        {u"UNINSTALLATION_00C0FFEE.EXE", TemporaryNameKind::UninstallerCopy},
        {u"ZerpaneV2Package_ABCD", TemporaryNameKind::Other},
        {u"ZerpaneV2Package_0000ABCD0", TemporaryNameKind::Other},
        {u"ZerpaneV2Package_0000ABCG", TemporaryNameKind::Other},
        {u"ZerpaneV2Package_0000ABCD.old", TemporaryNameKind::Other},
        {u"Uninstallation_00C0FFEE.exe.log", TemporaryNameKind::Other},
        {u"Uninstallation_00C0FFEE", TemporaryNameKind::Other},
        {u"Uninstallation_0C0FFEE.exe", TemporaryNameKind::Other},
        {u"Setup_20261213_101502.log", TemporaryNameKind::Other},
        {u"", TemporaryNameKind::Other},
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is narrowed to a char to label the failing case. This is readable here
        // because every name is ASCII.
        EXPECT_EQ(c.kind, ClassifyTemporaryName(c.name)) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
}

// These cases accept names that contain "uninstall" in any letter case, and reject "unins000.exe"
// and the empty name.
TEST(TemporaryNameRules, UninstallerImages) {
    EXPECT_TRUE(IsUninstallerImageName(u"uninstall.exe"));
    EXPECT_TRUE(IsUninstallerImageName(u"Uninstall.EXE"));
    EXPECT_TRUE(IsUninstallerImageName(u"Uninstallation_0000ABCD.exe"));
    EXPECT_TRUE(IsUninstallerImageName(u"product-uninstaller.exe"));
    EXPECT_FALSE(IsUninstallerImageName(u"Setup.exe"));
    EXPECT_FALSE(IsUninstallerImageName(u"unins000.exe"));
    EXPECT_FALSE(IsUninstallerImageName(u""));
}

}  // namespace

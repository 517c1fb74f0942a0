/*
 * Checks which action lists each run mode names, how an installed version text compares with a
 * package's version, and how the temporary package-directory and uninstaller-copy names are built.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "appcore/ActionLists.h"

namespace {

std::string Name(const char* name) { return name ? name : "<none>"; }

// Only modes 0 and 4 name lists; every other mode, including -1, gets null for both.
TEST(ActionListsTest, ListsByRunMode) {
    struct Case {
        int32_t mode;
        const char* main;
        const char* finish;
    } cases[] = {
        {0, "Insall", "Install Finish"},
        {4, "Uninstall", "Uninstall Finish"},
        {1, "<none>", "<none>"},
        {2, "<none>", "<none>"},
        {3, "<none>", "<none>"},
        {-1, "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.main, Name(MainListName(c.mode))) << c.mode;
        EXPECT_EQ(c.finish, Name(FinishListName(c.mode))) << c.mode;
    }
}

TEST(ActionListsTest, InstalledVersionAgainstPackage) {
    // Installed texts are compared against 6.2.3.11.
    const FileVersion package{6, 2, 3, 11};
    struct Case {
        const char* installed;
        InstallState state;
    } cases[] = {
        {"6.2.3.12", INSTALL_STATE_NEWER},
        {"6.2.3.11", INSTALL_STATE_SAME},
        {"6, 2, 3, 11", INSTALL_STATE_SAME},
        {"6.2.2.0", INSTALL_STATE_OLDER},
        {"7.0.0.0", INSTALL_STATE_NEWER},
        {"6.2.3", INSTALL_STATE_OLDER},  // does not parse: 0.0.0.0
        {"garbage", INSTALL_STATE_OLDER},
        {"", INSTALL_STATE_OLDER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state, ClassifyInstalledVersion(U16(c.installed).c_str(), package))
            << c.installed;
    }
    // Against a package of 0.0.0.0 an unreadable text is the same version.
    EXPECT_EQ(INSTALL_STATE_SAME, ClassifyInstalledVersion(u"x", FileVersion()));
}

TEST(ActionListsTest, TemporaryNames) {
    // The id is written as eight uppercase hex digits: 0x7FFF gives 00007FFF, and 10 gives
    // 0000000A.
    EXPECT_EQ("C:\\T\\ZerpaneV2Package_00007FFF\\", U8(PackageDirName(u"C:\\T\\", 0x7FFF)));
    EXPECT_EQ("C:\\T\\Uninstallation_0000000A.exe", U8(UninstallerCopyName(u"C:\\T\\", 10)));
    EXPECT_EQ("ZerpaneV2Package_ABCDEF12\\", U8(PackageDirName(u"", 0xABCDEF12u)));
    // Cut to what a 260-character buffer holds.
    std::u16string longDir(250, u'd');
    // 250 characters plus the 26-character "ZerpaneV2Package_00000001\" would make 276, but the
    // result is cut to 259.
    EXPECT_EQ(259u, PackageDirName(longDir, 1).size());
}

}  // namespace

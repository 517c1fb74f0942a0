/*
 * Compares the installed version text with the package's four-part version and ranks it as newer,
 * the same or older. Text that does not read as four numbers, split by dots or by commas with
 * spaces, counts as 0.0.0.0.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "appcore/InstalledVersion.h"

namespace {

TEST(InstalledVersionTest, AgainstPackage) {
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

}  // namespace

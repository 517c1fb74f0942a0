#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "appcore/TemporaryNames.h"

namespace {

TEST(TemporaryNamesTest, NamesAndTheCut) {
    EXPECT_EQ("C:\\T\\ZerpaneV2Package_00007FFF\\", U8(PackageDirName(u"C:\\T\\", 0x7FFF)));
    EXPECT_EQ("C:\\T\\Uninstallation_0000000A.exe", U8(UninstallerCopyName(u"C:\\T\\", 10)));
    EXPECT_EQ("ZerpaneV2Package_ABCDEF12\\", U8(PackageDirName(u"", 0xABCDEF12u)));
    // Cut to what a 260-character buffer holds.
    std::u16string longDir(250, u'd');
    EXPECT_EQ(259u, PackageDirName(longDir, 1).size());
}

}  // namespace

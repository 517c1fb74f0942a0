#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "platform/LongPath.h"

namespace {

TEST(ExtendedLengthPath, LongAbsolutePathsGetThePrefixAndTheUsualRules) {
    // A component that alone makes a path long.
    const std::u16string a(250, u'a');
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        // The package directory joined with a package path: the doubled
        // backslash at the seam, a slash, "." and "..".
        {u"C:\\T\\" + a + u"\\\\PackageFiles/SetupScript.xml",
         u"\\\\?\\C:\\T\\" + a + u"\\PackageFiles\\SetupScript.xml"},
        {u"C:\\T\\.\\x\\..\\" + a + u"\\", u"\\\\?\\C:\\T\\" + a + u"\\"},
        // ".." never climbs above the drive or the share.
        {u"C:\\..\\..\\" + a, u"\\\\?\\C:\\" + a},
        {u"\\\\server\\share\\..\\" + a, u"\\\\?\\UNC\\server\\share\\" + a},
        // Left alone: prefixed, device and relative paths.
        {u"\\\\?\\C:\\" + a + u"\\\\x", u"\\\\?\\C:\\" + a + u"\\\\x"},
        {u"\\\\.\\C:\\" + a, u"\\\\.\\C:\\" + a},
        {a + u"\\\\x", a + u"\\\\x"},
        // Short paths stay as they are, doubled backslash included.
        {u"C:\\T\\\\PackageFiles\\SetupScript.xml", u"C:\\T\\\\PackageFiles\\SetupScript.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, ExtendedLengthPath(c.in)) << U8(c.in);

    // The limit: one character below it stays, the limit itself is extended.
    const std::u16string below = u"C:\\" + std::u16string(kLongPathChars - 4, u'b');
    EXPECT_EQ(below, ExtendedLengthPath(below));
    EXPECT_EQ(u"\\\\?\\" + below + u"c", ExtendedLengthPath(below + u"c"));
}

}  // namespace

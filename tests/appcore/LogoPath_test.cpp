/*
 * Turns the script's logo value into a path under the package root. The result has a leading
 * backslash, only backslashes, no empty or "." parts and no trailing separator. A value that
 * climbs above the root, names a drive or a colon stream, or comes out empty is refused, and the
 * output is left as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "appcore/LogoPath.h"

namespace {

TEST(LogoPath, APathInsideThePackage) {
    struct Case {
        const char16_t* value;
        const char16_t* path;  // null: refused
    } cases[] = {
        {u"PackageFiles\\Res\\logo.bmp", u"\\PackageFiles\\Res\\logo.bmp"},
        {u"PackageFiles/Res/logo.bmp", u"\\PackageFiles\\Res\\logo.bmp"},
        {u"\\PackageFiles\\.\\logo.bmp", u"\\PackageFiles\\logo.bmp"},
        {u"PackageFiles\\\\logo.bmp\\", u"\\PackageFiles\\logo.bmp"},
        {u"PackageFiles\\..\\..\\logo.bmp", nullptr},
        {u"..", nullptr},
        {u"C:\\logo.bmp", nullptr},
        {u"logo.bmp:stream", nullptr},
        {u"", nullptr},
        {u"\\\\", nullptr},
    };
    for (const Case& c : cases) {
        std::u16string path = u"untouched";
        EXPECT_EQ(c.path != nullptr, LogoPathInPackage(c.value, path));
        EXPECT_EQ(c.path ? c.path : u"untouched", path);
    }
}

}  // namespace

/*
 * Checks that version text of four numbers, split by dots or commas, parses into a FileVersion,
 * that it packs into two 32-bit halves or one 64-bit number, and that CompareVersions orders
 * versions as that packed number. Parse cases come from a table, and each is traced with its index
 * so a failing row can be found.
 */
#include <gtest/gtest.h>

#include "sysutil/FileVersion.h"

namespace {

struct ParseCase {
    const char16_t* text;
    bool ok;
    uint32_t major, minor, build, revision;
};

TEST(ParseVersionText, AcceptsAndRejectsByTable) {
    // Each field keeps only its low 16 bits: 70000 is 65536 + 4464, so it reads as 4464, and 65537
    // reads as 1. Spaces around fields are allowed, but a tab, a sign, an empty field, trailing
    // words or any count other than four fields is refused.
    const ParseCase cases[] = {
        {u"1.2.3.4", true, 1, 2, 3, 4},
        {u"1,2,3,4", true, 1, 2, 3, 4},
        {u"1, 0, 3, 12", true, 1, 0, 3, 12},
        {u" 1 . 2 . 3 . 4 ", true, 1, 2, 3, 4},
        {u"0.0.0.0", true, 0, 0, 0, 0},
        {u"65535.65535.65535.65535", true, 65535, 65535, 65535, 65535},
        {u"70000.0.0.1", true, 4464, 0, 0, 1},
        {u"1.65536.2.65537", true, 1, 0, 2, 1},
        // Out of a 32-bit long's range the value sticks at 0x7FFFFFFF.
        {u"99999999999999999999.1.2.3", true, 0xFFFF, 1, 2, 3},
        {u"", false, 0, 0, 0, 0},
        {u"   ", false, 0, 0, 0, 0},
        {u"1", false, 0, 0, 0, 0},
        {u"2.5.0", false, 0, 0, 0, 0},
        {u"1.2.3.4.5", false, 0, 0, 0, 0},
        {u".1.2.3", false, 0, 0, 0, 0},
        {u"1.2.3.", false, 0, 0, 0, 0},
        {u"1..2.3", false, 0, 0, 0, 0},
        {u"1.2.3.4 beta", false, 0, 0, 0, 0},
        {u"6.1.7600.16385 (win7_rtm)", false, 0, 0, 0, 0},
        {u"1.2.-3.4", false, 0, 0, 0, 0},
        {u"1.2.3.4\t", false, 0, 0, 0, 0},
        {u"\uFF11.2.3.4", false, 0, 0, 0, 0},  // a full-width digit is no digit
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case index " << (&c - cases));
        FileVersion v;
        // Every field starts at 77, so a refused text can be seen to have written nothing.
        v.major = v.minor = v.build = v.revision = 77;
        ASSERT_EQ(c.ok, ParseVersionText(c.text, v));
        if (c.ok) {
            EXPECT_EQ(c.major, v.major);
            EXPECT_EQ(c.minor, v.minor);
            EXPECT_EQ(c.build, v.build);
            EXPECT_EQ(c.revision, v.revision);
        } else {
            EXPECT_EQ(77u, v.major);  // a failed parse leaves the output alone
            EXPECT_EQ(77u, v.revision);
        }
    }
}

TEST(ParseVersionText, HandsOutLowHalfFirst) {
    uint32_t low = 0;
    uint32_t high = 0;
    ASSERT_TRUE(ParseVersionText(u"1.2.3.4", low, high));
    EXPECT_EQ(0x00030004u, low);
    EXPECT_EQ(0x00010002u, high);
    uint64_t packed = 0;
    ASSERT_TRUE(ParseVersionText(u"1, 2, 3, 4", packed));
    EXPECT_EQ(0x0001000200030004ull, packed);
    const FileVersion v = UnpackVersion(packed);
    EXPECT_EQ(1u, v.major);
    EXPECT_EQ(4u, v.revision);
    EXPECT_FALSE(ParseVersionText(static_cast<const char16_t*>(nullptr), low, high));
}

TEST(CompareVersions, OrdersAsOnePackedNumber) {
    struct Case {
        FileVersion a, b;
        int expected;
    };
    // Major outweighs all the fields after it: 0.65535.65535.65535 is still below 1.0.0.0.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, 0},
        {{1, 2, 3, 4}, {1, 2, 4, 0}, -1},
        {{1, 2, 4, 0}, {1, 2, 3, 4}, 1},
        {{2, 0, 0, 0}, {1, 9, 9, 9}, 1},
        {{1, 9, 9, 9}, {2, 0, 0, 0}, -1},
        {{0, 0, 0, 1}, {0, 0, 0, 0}, 1},
        {{65535, 65535, 65535, 65535}, {65535, 65535, 65535, 65534}, 1},
        {{0, 65535, 65535, 65535}, {1, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case index " << (&c - cases));
        EXPECT_EQ(c.expected, CompareVersions(c.a, c.b));
    }
}

}  // namespace

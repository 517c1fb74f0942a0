/*
 * Checks EncodedString, which keeps text as UTF-16 beside an encoded byte form with its code page,
 * and gives an ANSI form in the system's ANSI code page. The tests build strings with FromText,
 * FromWide and FromInt, change them by Append, Replace, Reencode and Assign, and read every form
 * back; those that need a particular ANSI code page run inside an AnsiCodePageScope.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "text/CodePage.h"
#include "text/EncodedString.h"

namespace {

// "中文" in UTF-8 and in GBK.
const char kChineseUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";
const char kChineseGbk[] = "\xD6\xD0\xCE\xC4";

// Runs a test body as a system whose ANSI code page is `cp`; natively the
// code page is a setting, on Windows the test is skipped unless the system
// already uses that code page.
class AnsiCodePageScope {
public:
    // Saves the page first; SetAnsiCodePage is tried only when the page differs, and active_ says
    // whether the requested page is now in force.
    explicit AnsiCodePageScope(uint32_t cp) : saved_(AnsiCodePage()) {
        active_ = AnsiCodePage() == cp || SetAnsiCodePage(cp);
    }
    // Restores the saved page even when the test was skipped.
    ~AnsiCodePageScope() { SetAnsiCodePage(saved_); }
    bool active() const { return active_; }

private:
    uint32_t saved_;
    bool active_;
};

TEST(EncodedString, EmptyHoldsNothingAndCannotReencode) {
    EncodedString s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ("", s.Ansi());
    EXPECT_STREQ("", s.Encoded());
    EXPECT_EQ(std::u16string(), s.Wide());
    // An empty string reports 65001 (UTF-8) as its code page.
    EXPECT_EQ(65001u, s.CodePage());
    EXPECT_FALSE(s.Reencode(936));

    s.AssignWide(u"abc");
    // Assigning an empty ANSI text clears the string that held "abc".
    s.AssignAnsi("");
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.Reencode(65001));
    s.AssignWide(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(EncodedString, FromTextDecodesUtf8AndGivesGbkAnsiFormOn936) {
    AnsiCodePageScope scope(936);
    if (!scope.active()) GTEST_SKIP() << "system ANSI code page is not 936";
    // The arguments are the bytes, their code page and the code page of the encoded form; here
    // both are UTF-8.
    EncodedString s = EncodedString::FromText(kChineseUtf8, 65001, 65001);
    EXPECT_EQ(U16(kChineseUtf8), s.Wide());
    EXPECT_STREQ(kChineseGbk, s.Ansi());
    EXPECT_STREQ(kChineseUtf8, s.Encoded());
}

TEST(EncodedString, FromTextWithTargetCodePage) {
    EncodedString s = EncodedString::FromText(kChineseUtf8, 65001, 936);
    EXPECT_EQ(936u, s.CodePage());
    EXPECT_STREQ(kChineseGbk, s.Encoded());

    // Any append through the wide or ANSI form switches back to UTF-8.
    s.AppendWide(u"!");
    EXPECT_EQ(65001u, s.CodePage());
    EXPECT_EQ(std::string(kChineseUtf8) + "!", s.Encoded());
}

TEST(EncodedString, AppendTakesOtherCodePageAndEmptyChangesNothing) {
    EncodedString gbk = EncodedString::FromText(kChineseGbk, 936, 936);
    EXPECT_EQ(U16(kChineseUtf8), gbk.Wide());
    EncodedString s = EncodedString::FromWide(u"x", 65001);
    // Append takes over the appended string's code page: "x" plus the GBK bytes, recorded as 936.
    s.Append(gbk);
    EXPECT_EQ(936u, s.CodePage());
    EXPECT_EQ(std::string("x") + kChineseGbk, s.Encoded());

    s.Append(EncodedString());
    s.AppendWide(u"");
    s.AppendAnsi(nullptr);
    EXPECT_EQ(936u, s.CodePage());  // not even the code page changes

    // Appending a string to itself doubles it, "x中文" into "x中文x中文".
    s.Append(s);
    EXPECT_EQ(u"x" + U16(kChineseUtf8) + u"x" + U16(kChineseUtf8), s.Wide());
}

TEST(EncodedString, ReencodeRecordsCodePage) {
    EncodedString s = EncodedString::FromWide(U16(kChineseUtf8).c_str(), 65001);
    EXPECT_TRUE(s.Reencode(65001));
    EXPECT_TRUE(s.Reencode(936));
    EXPECT_EQ(936u, s.CodePage());
    EXPECT_STREQ(kChineseGbk, s.Encoded());
    // A failed Reencode leaves both the code page and the encoded bytes as they were.
    EXPECT_FALSE(s.Reencode(12345));  // unknown code page
    EXPECT_EQ(936u, s.CodePage());
    EXPECT_STREQ(kChineseGbk, s.Encoded());
}

TEST(EncodedString, ReplaceCases) {
    struct Case {
        const char16_t* text;
        const char16_t* from;
        const char16_t* to;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"aaa", u"a", u"aa", u"aaaaaa"},  // inserted text is not rescanned
        {u"abc", u"abc", u"", u""},        // whole text replaced by nothing
        {u"C:\\SysWOW64\\x", u"SysWow64", u"System32", u"C:\\SysWOW64\\x"},  // case-sensitive
        {u"$(a)/$(a)", u"$(a)", u"1", u"1/1"},
        {u"abc", u"", u"x", u"abc"},       // empty pattern changes nothing
        {u"abc", u"zz", u"x", u"abc"},
    };
    for (const Case& c : cases) {
        // Each case starts at 936 so that the check below shows Replace keeps the code page.
        EncodedString s = EncodedString::FromWide(c.text, 936);
        s.Replace(c.from, c.to);
        EXPECT_EQ(std::u16string(c.expected), s.Wide()) << U8(c.text);
        // An emptied string reports 65001, as the first test shows, so only non-empty results are
        // checked for 936.
        if (!s.IsEmpty()) {
            EXPECT_EQ(936u, s.CodePage());
        }
    }
    EncodedString s = EncodedString::FromWide(u"aXa", 65001);
    s.Replace(EncodedString::FromWide(u"X", 65001), EncodedString::FromWide(u"--", 65001));
    EXPECT_EQ(u"a--a", std::u16string(s.Wide()));
}

TEST(EncodedString, FromIntAndCopies) {
    EXPECT_EQ(u"-5", std::u16string(EncodedString::FromInt(-5).Wide()));
    EXPECT_STREQ("0", EncodedString::FromInt(0).Ansi());
    // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    EXPECT_STREQ("-2147483648", EncodedString::FromInt(-2147483647 - 1).Encoded());

    EncodedString a = EncodedString::FromText(kChineseUtf8, 65001, 936);
    EncodedString b(a);
    // Appending to the original after the copy must leave the copy's text and code page untouched.
    a.AppendWide(u"z");
    EXPECT_EQ(U16(kChineseUtf8), b.Wide());
    EXPECT_EQ(936u, b.CodePage());
    EncodedString c;
    c.Assign(b);
    EXPECT_STREQ(kChineseGbk, c.Encoded());
    c.Assign(c);
    EXPECT_STREQ(kChineseGbk, c.Encoded());
}

TEST(EncodedString, UnrepresentableCharactersAreReplacedInAnsiForm) {
    AnsiCodePageScope scope(1252);
    if (!scope.active()) GTEST_SKIP() << "system ANSI code page is not 1252";
    EncodedString s = EncodedString::FromWide((u"A" + U16(kChineseUtf8)).c_str(), 65001);
    // Each character missing from code page 1252 comes out as '?' in the ANSI form, while the
    // UTF-8 encoded form keeps them.
    EXPECT_STREQ("A??", s.Ansi());
    EXPECT_EQ(std::string("A") + kChineseUtf8, s.Encoded());
}

}  // namespace

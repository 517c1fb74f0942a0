/*
 * Tests PackageWriter by driving its calls into a StringSink and checking the bytes, either
 * against the exact worked example or by reading them back with ReadPackage. Each writer takes the
 * code page for its names. Calls must pair BeginFile/EndFile and BeginDirectory/EndDirectory and
 * close with Finish. Name checks are exercised both through EncodePackageName and through the
 * writer's Begin calls, which must return the same result code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnsiCodePageScope.h"
#include "PackageBytes.h"
#include "StringSink.h"
#include "package/PackageFormat.h"
#include "package/PackageWriter.h"
#include "text/CodePage.h"

namespace {

// A failing ASSERT here returns only from AddFile, not from the calling test. The later checks of
// the test still report the damage.
void AddFile(PackageWriter& w, const std::u16string& name, const std::string& data) {
    // Data goes in pieces of seven bytes. For 40000 bytes that is 5714 full pieces and a last
    // piece of 2. Empty data makes no WriteFileData call at all.
    ASSERT_EQ(w.BeginFile(name), RESULT_OK);
    // In uneven pieces, as a stream would come.
    for (size_t i = 0; i < data.size(); i += 7)
        ASSERT_EQ(w.WriteFileData(data.data() + i, std::min<size_t>(7, data.size() - i)), RESULT_OK);
    ASSERT_EQ(w.EndFile(), RESULT_OK);
}

// Entry offsets from the reader are absolute in the package, so a plain substring gives the file's
// stored bytes.
std::string EntryBytes(const std::string& package, const PackageEntry& e) {
    return package.substr(e.offset, e.size);
}

// The names are ASCII, so code page 1252 leaves them byte for byte. The result must match the
// 76-byte example the reader tests use.
TEST(PackageWriter, WritesTheWorkedExampleExactly) {
    StringSink sink;
    PackageWriter w(sink, 1252);
    ASSERT_EQ(w.BeginDirectory(u"D"), RESULT_OK);
    AddFile(w, u"a.txt", "abc");
    ASSERT_EQ(w.EndDirectory(), RESULT_OK);
    ASSERT_EQ(w.Finish(), RESULT_OK);
    EXPECT_EQ(sink.bytes, WorkedExample());
}

TEST(PackageWriter, RoundTripsATree) {
    StringSink sink;
    PackageWriter w(sink, 1252);
    std::string big(40000, '\0');
    // The values vary from byte to byte, so a piece written twice, dropped or out of place changes
    // the contents. For example, i = 9 gives 286, which is stored as 30.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
    AddFile(w, u"top.txt", "top");
    ASSERT_EQ(w.BeginDirectory(u"PackageFiles"), RESULT_OK);
    AddFile(w, u"SetupScript.xml", "<x/>");
    ASSERT_EQ(w.BeginDirectory(u"Empty"), RESULT_OK);
    ASSERT_EQ(w.EndDirectory(), RESULT_OK);
    ASSERT_EQ(w.BeginDirectory(u"Product 1.0"), RESULT_OK);
    AddFile(w, u"zero.dat", "");
    AddFile(w, u"big.bin", big);
    ASSERT_EQ(w.EndDirectory(), RESULT_OK);
    ASSERT_EQ(w.EndDirectory(), RESULT_OK);
    ASSERT_EQ(w.BeginDirectory(u"Last"), RESULT_OK);
    ASSERT_EQ(w.EndDirectory(), RESULT_OK);
    ASSERT_EQ(w.Finish(), RESULT_OK);
    // After Finish the writer's position must equal every byte the sink received.
    EXPECT_EQ(w.Position(), sink.bytes.size());

    std::vector<PackageEntry> entries;
    ASSERT_TRUE(ReadPackage(sink.bytes, entries));
    // The listing follows the order in which the entries were added.
    std::vector<std::u16string> paths;
    for (const PackageEntry& e : entries) paths.push_back(e.path);
    // Top-level entries have no leading backslash. Empty directories end in one.
    std::vector<std::u16string> expected = {
        u"top.txt", u"\\PackageFiles\\SetupScript.xml", u"\\PackageFiles\\Empty\\",
        u"\\PackageFiles\\Product 1.0\\zero.dat", u"\\PackageFiles\\Product 1.0\\big.bin", u"\\Last\\"};
    ASSERT_EQ(paths, expected);
    EXPECT_EQ(EntryBytes(sink.bytes, entries[0]), "top");
    EXPECT_EQ(EntryBytes(sink.bytes, entries[1]), "<x/>");
    EXPECT_EQ(entries[2].flags, PACKAGE_FLAG_DIRECTORY);
    // An empty directory spans only its own list of zero records, which is 8 bytes.
    EXPECT_EQ(entries[2].size, 8u);
    EXPECT_EQ(entries[3].size, 0u);
    EXPECT_EQ(entries[3].flags, PACKAGE_FLAG_FILE);
    EXPECT_EQ(EntryBytes(sink.bytes, entries[4]), big);
}

TEST(PackageWriter, EmptyTreeIsAnEmptyListing) {
    StringSink sink;
    PackageWriter w(sink, 1252);
    ASSERT_EQ(w.Finish(), RESULT_OK);
    // With nothing added, the package is one empty list followed by the trailer.
    EXPECT_EQ(sink.bytes, PackageBytes().List(0, 0).Trailer().Str());
}

TEST(PackageWriter, RoundTripsChineseNamesInCodePage936) {
    AnsiCodePageScope scope(936);
    if (!scope.Active()) GTEST_SKIP() << "the ANSI code page is " << AnsiCodePage();
    const std::u16string dir = u"\u4E2D\u6587\u76EE\u5F55";   // 中文目录
    const std::u16string file = u"\u8BF4\u660E.txt";           // 说明.txt
    StringSink sink;
    PackageWriter w(sink, 936);
    ASSERT_EQ(w.BeginDirectory(dir), RESULT_OK);
    AddFile(w, file, "gbk");
    ASSERT_EQ(w.EndDirectory(), RESULT_OK);
    ASSERT_EQ(w.Finish(), RESULT_OK);
    // Two bytes a character in the package.
    EXPECT_NE(sink.bytes.find("\xD6\xD0\xCE\xC4"), std::string::npos);

    std::vector<PackageEntry> entries;
    ASSERT_TRUE(ReadPackage(sink.bytes, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, file);
    EXPECT_EQ(entries[0].path, u"\\" + dir + u"\\" + file);
}

TEST(PackageWriter, RefusesNamesThePackageCannotHold) {
    struct Case {
        std::u16string name;
        uint32_t codePage;
        ResultCode expected;
    };
    // The length limit counts encoded bytes, not characters. Under 936, 130 double-byte characters
    // make 260 bytes and fail, while 129 plus one ASCII byte make 259 and pass. A character that
    // 1252 cannot encode gives ERR_BAD_DATA instead.
    const Case cases[] = {
        {u"", 1252, ERR_INVALID_PARAMETER},
        {u".", 1252, ERR_INVALID_PARAMETER},
        {u"..", 1252, ERR_INVALID_PARAMETER},
        {u"a\\b", 1252, ERR_INVALID_PARAMETER},
        {u"a/b", 1252, ERR_INVALID_PARAMETER},
        {u"a:b", 1252, ERR_INVALID_PARAMETER},
        {u"CON", 1252, ERR_INVALID_PARAMETER},
        {u"aux.h", 1252, ERR_INVALID_PARAMETER},
        {u"COM1 .txt", 1252, ERR_INVALID_PARAMETER},
        {u"a.", 1252, ERR_INVALID_PARAMETER},
        {u"a ", 1252, ERR_INVALID_PARAMETER},
        {u"what?.txt", 1252, ERR_INVALID_PARAMETER},
        {u"a*", 1252, ERR_INVALID_PARAMETER},
        {u"bell\a", 1252, ERR_INVALID_PARAMETER},
        {u"COM10", 1252, RESULT_OK},
        {u"console.txt", 1252, RESULT_OK},
        {u".profile", 1252, RESULT_OK},
        {std::u16string(260, u'n'), 1252, ERR_INVALID_PARAMETER},
        {std::u16string(130, u'\u4E2D'), 936, ERR_INVALID_PARAMETER},  // 260 bytes
        {u"\u4E2D.txt", 1252, ERR_BAD_DATA},
        {u"caf\u00e9", 1252, RESULT_OK},
        {std::u16string(259, u'n'), 1252, RESULT_OK},
        {std::u16string(129, u'\u4E2D') + u"n", 936, RESULT_OK},       // 259 bytes
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(EncodePackageName(c.codePage, c.name, bytes), c.expected) << c.name.size();
        StringSink sink;
        // Each call gets a fresh writer, so an earlier refusal cannot carry into the next check.
        PackageWriter w(sink, c.codePage);
        EXPECT_EQ(w.BeginFile(c.name), c.expected);
        StringSink sink2;
        PackageWriter w2(sink2, c.codePage);
        EXPECT_EQ(w2.BeginDirectory(c.name), c.expected);
    }
}

TEST(PackageWriter, RefusesCallsOutOfOrderAndStaysFailed) {
    StringSink sink;
    PackageWriter w(sink, 1252);
    // Closing a directory that was never opened is refused. The failure then also answers the
    // following BeginFile.
    EXPECT_EQ(w.EndDirectory(), ERR_INVALID_PARAMETER);
    EXPECT_EQ(w.BeginFile(u"a"), ERR_INVALID_PARAMETER);  // sticky

    StringSink sink2;
    PackageWriter open(sink2, 1252);
    ASSERT_EQ(open.BeginDirectory(u"D"), RESULT_OK);
    // Finish is refused while directory D is still open.
    EXPECT_EQ(open.Finish(), ERR_INVALID_PARAMETER);

    StringSink sink3;
    PackageWriter deep(sink3, 1252);
    // Exactly PACKAGE_MAX_DEPTH nested directories are accepted. One more is refused, the same
    // bound the reader enforces.
    for (unsigned i = 0; i < PACKAGE_MAX_DEPTH; ++i) ASSERT_EQ(deep.BeginDirectory(u"d"), RESULT_OK);
    EXPECT_EQ(deep.BeginDirectory(u"d"), ERR_INVALID_PARAMETER);
}

TEST(PackageWriter, ReportsAFailingSink) {
    StringSink sink;
    // The sink fails after 10 bytes, so the 16-byte write crosses it. EndFile and Finish then
    // report the same ERR_FAILED.
    sink.FailAfter(10);
    PackageWriter w(sink, 1252);
    ASSERT_EQ(w.BeginFile(u"a.txt"), RESULT_OK);
    EXPECT_EQ(w.WriteFileData("0123456789abcdef", 16), ERR_FAILED);
    EXPECT_EQ(w.EndFile(), ERR_FAILED);
    EXPECT_EQ(w.Finish(), ERR_FAILED);
}

}  // namespace

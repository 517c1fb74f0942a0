// Entry names in UTF-8: what the packer writes is what the installer reads,
// whatever the code page of the system it runs on; packages built for one
// ANSI code page keep being read in the system's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnsiCodePageScope.h"
#include "StringSink.h"
#include "package/PackageContent.h"
#include "package/PackageFormat.h"
#include "package/PackageInfo.h"
#include "package/PackageWriter.h"
#include "text/CodePage.h"

namespace {

struct NamedCase {
    const char* label;
    std::u16string dir;
    std::u16string file;
};

const NamedCase kNames[] = {
    {"Chinese, simplified", u"\u4E2D\u6587\u76EE\u5F55", u"\u8BF4\u660E\u6587\u4EF6.txt"},  // 中文目录, 说明文件.txt
    {"Chinese, traditional", u"\u7E41\u9AD4\u4E2D\u6587", u"\u8AAA\u660E\u6A94\u6848.txt"},  // 繁體中文, 說明檔案.txt
    {"Japanese", u"\u30C9\u30AD\u30E5\u30E1\u30F3\u30C8", u"\u8AAC\u660E\u66F8\u3068\u30AB\u30CA.txt"},
    {"Cyrillic", u"\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B", u"\u0421\u043F\u0440\u0430\u0432\u043A\u0430.txt"},
    {"Latin-1", u"Dok\u00FCmente", u"R\u00E9sum\u00E9 na\u00EFve \u00C5\u00DF.txt"},
    {"outside the BMP", u"emoji", u"\U0001F600.txt"},
};

// One directory per case holding one file, each file's bytes its label.
std::string WriteNamedPackage(uint32_t codePage) {
    StringSink sink;
    PackageWriter w(sink, codePage);
    for (const NamedCase& c : kNames) {
        EXPECT_EQ(w.BeginDirectory(c.dir), RESULT_OK) << c.label;
        EXPECT_EQ(w.BeginFile(c.file), RESULT_OK) << c.label;
        EXPECT_EQ(w.WriteFileData(c.label, std::char_traits<char>::length(c.label)), RESULT_OK);
        EXPECT_EQ(w.EndFile(), RESULT_OK);
        EXPECT_EQ(w.EndDirectory(), RESULT_OK);
    }
    EXPECT_EQ(w.Finish(), RESULT_OK);
    return sink.bytes;
}

PackageInfo StoredInfo(uint32_t codePage, size_t size) {
    PackageInfo info;
    info.codePage = codePage;
    info.packageSize = info.storedSize = size;
    return info;
}

TEST(PackageNames, Utf8NamesReadTheSameOnEverySystem) {
    const std::string bytes = WriteNamedPackage(PACKAGE_NAMES_UTF8);
    // The names' bytes are UTF-8 in the package.
    EXPECT_NE(bytes.find("\xE4\xB8\xAD\xE6\x96\x87"), std::string::npos);  // 中文
    EXPECT_NE(bytes.find("\xF0\x9F\x98\x80.txt"), std::string::npos);

    int systems = 0;
    for (uint32_t system : {1252u, 936u, 950u}) {
        AnsiCodePageScope scope(system);
        if (!scope.Active()) continue;
        ++systems;
        PackageContent content;
        ASSERT_TRUE(content.OpenStored(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                       StoredInfo(PACKAGE_NAMES_UTF8, bytes.size())))
            << "system code page " << system;
        const std::vector<PackageEntry>& listing = content.Listing();
        ASSERT_EQ(listing.size(), sizeof kNames / sizeof kNames[0]);
        for (const NamedCase& c : kNames) {
            const PackageEntry* entry = content.FindEntry(c.dir + u"\\" + c.file);
            ASSERT_NE(entry, nullptr) << c.label << " on " << system;
            EXPECT_TRUE(entry->name == c.file) << c.label << " on " << system;
            EXPECT_TRUE(entry->path == u"\\" + c.dir + u"\\" + c.file) << c.label << " on " << system;
            EXPECT_EQ(bytes.substr(entry->offset, entry->size), c.label);
        }
    }
    EXPECT_GT(systems, 0) << "no system code page to read under";
}

// A package from before UTF-8 names: a record of code page 936 and names
// in it, read in the system's code page as such installers always were.
TEST(PackageNames, OlderPackagesOf936StillRead) {
    AnsiCodePageScope scope(936);
    if (!scope.Active()) GTEST_SKIP() << "the ANSI code page is " << AnsiCodePage();
    StringSink sink;
    PackageWriter w(sink, 936);
    ASSERT_EQ(w.BeginDirectory(kNames[0].dir), RESULT_OK);
    ASSERT_EQ(w.BeginFile(kNames[0].file), RESULT_OK);
    ASSERT_EQ(w.WriteFileData("gbk", 3), RESULT_OK);
    ASSERT_EQ(w.EndFile(), RESULT_OK);
    ASSERT_EQ(w.EndDirectory(), RESULT_OK);
    ASSERT_EQ(w.Finish(), RESULT_OK);
    const std::string& bytes = sink.bytes;
    EXPECT_NE(bytes.find("\xD6\xD0\xCE\xC4"), std::string::npos) << "two bytes a character, as GBK stores them";

    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    PackageContent withRecord;
    ASSERT_TRUE(withRecord.OpenStored(data, bytes.size(), StoredInfo(936, bytes.size())));
    PackageContent withoutRecord;
    ASSERT_TRUE(withoutRecord.Open(data, bytes.size()));
    for (const PackageContent* content : {&withRecord, &withoutRecord}) {
        ASSERT_EQ(content->Listing().size(), 1u);
        EXPECT_TRUE(content->Listing()[0].path == u"\\" + kNames[0].dir + u"\\" + kNames[0].file);
    }
    // Read as UTF-8 those bytes are no names at all.
    PackageContent asUtf8;
    EXPECT_FALSE(asUtf8.OpenStored(data, bytes.size(), StoredInfo(PACKAGE_NAMES_UTF8, bytes.size())));
    EXPECT_TRUE(asUtf8.Listing().empty());
}

// A package of the older form whose record names its code page reads the
// same names on a system of another code page.
TEST(PackageNames, OlderPackagesReadInTheirRecordedCodePage) {
    std::string bytes;
    {
        AnsiCodePageScope scope(936);
        if (!scope.Active()) GTEST_SKIP() << "the ANSI code page is " << AnsiCodePage();
        StringSink sink;
        PackageWriter w(sink, 936);
        ASSERT_EQ(w.BeginFile(kNames[0].file), RESULT_OK);
        ASSERT_EQ(w.WriteFileData("gbk", 3), RESULT_OK);
        ASSERT_EQ(w.EndFile(), RESULT_OK);
        ASSERT_EQ(w.Finish(), RESULT_OK);
        bytes = sink.bytes;
    }
    AnsiCodePageScope scope(1252);
    if (!scope.Active()) GTEST_SKIP() << "the ANSI code page is " << AnsiCodePage();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    PackageContent content;
    ASSERT_TRUE(content.OpenStored(data, bytes.size(), StoredInfo(936, bytes.size())));
    ASSERT_EQ(content.Listing().size(), 1u);
    EXPECT_TRUE(content.Listing()[0].path == kNames[0].file);
}

// The reader takes only names that are UTF-8 through and through: a name
// the decoder would patch up with replacement characters fails the listing
// rather than install under a name nobody packed.
TEST(PackageNames, NamesThatAreNotUtf8FailTheListing) {
    const struct {
        const char* label;
        std::string name;
        bool valid;
    } cases[] = {
        {"plain UTF-8", "R\xC3\xA9sum\xC3\xA9.txt", true},
        {"a lone Latin-1 byte", "R\xE9sum\xE9.txt", false},
        {"a sequence cut short", "a\xE4\xB8.txt", false},
        {"an overlong slash", "a\xC0\xAF" "b", false},
        {"an encoded surrogate", "a\xED\xA0\x80.txt", false},
    };
    for (const auto& c : cases) {
        // One file at the top level, written by hand.
        std::string bytes = "x";
        auto u32 = [&bytes](uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
        };
        u32(0);
        u32(1);
        bytes.push_back(static_cast<char>(PACKAGE_FLAG_FILE));
        bytes += c.name;
        u32(static_cast<uint32_t>(c.name.size()));
        u32(0);
        u32(1);
        bytes += "This is a file list .";
        u32(21);
        PackageReader reader;
        reader.Attach(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        reader.SetNameCodePage(CODEPAGE_UTF8);
        std::vector<PackageEntry> entries;
        EXPECT_EQ(reader.ReadListing(entries), c.valid) << c.label;
    }
}

}  // namespace

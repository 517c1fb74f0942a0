/*
 * Tests how PackageContent finds package entries by path, lists what lies below a directory and
 * extracts entries into a temporary directory. The fixture writes a small package with
 * PackageWriter, opens a copy of its bytes and points the content at a fresh temporary directory.
 * Lookups and marking take paths that start with that directory. Entries are marked with MarkEntry
 * and MarkUse, then written by ExtractMarked, and the extracted count carries over from one
 * extraction to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "StringSink.h"
#include "TestSupport.h"
#include "package/PackageContent.h"
#include "package/PackageWriter.h"

namespace {

// Upper-cases only ASCII letters by subtracting 0x20, for example 'a' (0x61) becomes 'A' (0x41).
// The tests use it to show that directory matching ignores case.
std::u16string Upper(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
    return text;
}

// A product with a program and its DLLs (one in a subdirectory), a
// documentation tree, a .reg file in a directory of its own, an empty
// directory and a file at the top.
class PackageContentTest : public ::testing::Test {
protected:
    // Each Begin must be paired with an End before Finish. Nested entries get listing paths that
    // begin with a backslash, such as "\\PackageFiles\\Bin\\tool.exe", while the top file is plain
    // "top.txt".
    void SetUp() override {
        StringSink sink;
        PackageWriter w(sink, 1252);
        File(w, u"top.txt", "top");
        Begin(w, u"PackageFiles");
        File(w, u"SetupScript.xml", "<script/>");
        Begin(w, u"Bin");
        File(w, u"tool.exe", "tool");
        File(w, u"helper.dll", "helper");
        Begin(w, u"plugins");
        File(w, u"p.dll", "plugin");
        End(w);
        End(w);
        Begin(w, u"Product");
        File(w, u"readme.txt", "readme");
        Begin(w, u"docs");
        File(w, u"changes.txt", "changes");
        End(w);
        End(w);
        Begin(w, u"Reg");
        File(w, u"settings.reg", "REGEDIT4");
        End(w);
        Begin(w, u"Empty");
        End(w);
        End(w);
        ASSERT_EQ(w.Finish(), RESULT_OK);
        bytes_ = sink.bytes;
        // bytes_ is kept because AUseBringsOutItsWholeDirectory opens the same package again for
        // each of its cases.
        ASSERT_TRUE(content_.OpenCopy(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()));
        dir_ = temp_.WidePath();
        content_.SetDirectory(dir_);
    }

    // An ASSERT in a void helper returns only from the helper: the test is marked failed, but
    // SetUp goes on with the next call.
    static void File(PackageWriter& w, const std::u16string& name, const std::string& data) {
        ASSERT_EQ(w.BeginFile(name), RESULT_OK);
        ASSERT_EQ(w.WriteFileData(data.data(), data.size()), RESULT_OK);
        ASSERT_EQ(w.EndFile(), RESULT_OK);
    }
    static void Begin(PackageWriter& w, const std::u16string& name) {
        ASSERT_EQ(w.BeginDirectory(name), RESULT_OK);
    }
    static void End(PackageWriter& w) { ASSERT_EQ(w.EndDirectory(), RESULT_OK); }

    // The paths (as the listing has them) of the extracted entries.
    std::set<std::string> Extracted() const {
        std::set<std::string> out;
        for (const PackageEntry& e : content_.Listing())
            if (content_.IsExtracted(e)) out.insert(U8(e.path));
        return out;
    }

    // Turns backslashes into '/' and reports whether the file below the temporary directory can be
    // read.
    bool OnDisk(const std::string& relative) const {
        std::string path = temp_.Path() + relative, bytes;
        for (char& c : path)
            if (c == '\\') c = '/';
        return ReadFileBytes(path, bytes);
    }

    TempDir temp_;
    std::u16string dir_;
    std::string bytes_;
    PackageContent content_;
};

// The cases show that matching ignores case, accepts '/' and doubled separators, and needs the
// package directory to end at a separator. A name with an "X" added does not match. A directory is
// reported relative to the package directory, with no leading or trailing backslash, and as "" for
// the package directory itself.
TEST_F(PackageContentTest, FindsFilesAndDirectoriesBelowThePackageDirectory) {
    const std::u16string upper = Upper(dir_);
    struct Case {
        std::u16string path;
        const char* file;       // the entry's path, or null
        const char* directory;  // the relative directory, or null
    } cases[] = {
        {dir_ + u"PackageFiles\\Bin\\tool.exe", "\\PackageFiles\\Bin\\tool.exe", nullptr},
        {upper + u"PACKAGEFILES/bin//TOOL.EXE", "\\PackageFiles\\Bin\\tool.exe", nullptr},
        {dir_ + u"\\PackageFiles\\Bin\\tool.exe", "\\PackageFiles\\Bin\\tool.exe", nullptr},
        {dir_ + u"top.txt", "top.txt", nullptr},
        {dir_ + u"PackageFiles\\Bin\\", nullptr, "PackageFiles\\Bin"},
        {dir_ + u"PackageFiles\\Product", nullptr, "PackageFiles\\Product"},
        {dir_ + u"PackageFiles\\Empty\\", nullptr, "PackageFiles\\Empty"},
        {dir_, nullptr, ""},
        {dir_ + u"PackageFiles\\Bin\\missing.dll", nullptr, nullptr},
        {dir_ + u"PackageFiles\\Missing\\", nullptr, nullptr},
        {dir_.substr(0, dir_.size() - 1) + u"X\\top.txt", nullptr, nullptr},
        {u"C:\\Program Files\\App\\tool.exe", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.path));
        const PackageEntry* file = content_.FindFile(c.path);
        EXPECT_EQ(file ? U8(file->path) : std::string("-"), c.file ? c.file : "-");
        std::u16string relative;
        const bool isDirectory = content_.FindDirectory(c.path, relative);
        EXPECT_EQ(isDirectory ? U8(relative) : std::string("-"), c.directory ? c.directory : "-");
    }
    const PackageEntry* tool = content_.FindFile(dir_ + u"PackageFiles\\Bin\\tool.exe");
    ASSERT_NE(tool, nullptr);
    // EntryBytes points at the entry's data; the entry's size bounds it, here the 4 bytes "tool".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content_.EntryBytes(*tool)), tool->size), "tool");
}

TEST_F(PackageContentTest, EntriesBelowADirectoryComeWithTheirPathsBelowIt) {
    std::vector<std::pair<const PackageEntry*, std::u16string>> below;
    // Each entry comes paired with its path relative to the given directory.
    content_.EntriesBelow(u"PackageFiles\\Product", below);
    std::vector<std::string> paths;
    for (const auto& e : below) paths.push_back(U8(e.second));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"docs\\changes.txt", "readme.txt"}));

    // The directory is matched without regard to case. The 8 paths are the seven files below
    // PackageFiles plus "Empty\\". That count also shows the vector was refilled rather than added
    // to.
    content_.EntriesBelow(u"packagefiles", below);
    paths.clear();
    for (const auto& e : below) paths.push_back(U8(e.second));
    EXPECT_EQ(paths.size(), 8u);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Empty\\"), paths.end());

    // An empty directory has nothing below it.
    content_.EntriesBelow(u"PackageFiles\\Empty", below);
    EXPECT_TRUE(below.empty());
}

// What another element names in the package directory comes out of the
// package with its whole directory; nothing else does.
TEST_F(PackageContentTest, AUseBringsOutItsWholeDirectory) {
    const std::string script = "\\PackageFiles\\SetupScript.xml";
    const std::set<std::string> bin = {"\\PackageFiles\\Bin\\tool.exe", "\\PackageFiles\\Bin\\helper.dll",
                                       "\\PackageFiles\\Bin\\plugins\\p.dll"};
    const std::set<std::string> reg = {"\\PackageFiles\\Reg\\settings.reg"};
    const std::set<std::string> product = {"\\PackageFiles\\Product\\readme.txt",
                                           "\\PackageFiles\\Product\\docs\\changes.txt"};
    std::set<std::string> everything;
    for (const PackageEntry& e : content_.Listing()) everything.insert(U8(e.path));
    std::set<std::string> packageFiles = everything;
    packageFiles.erase("top.txt");

    // Says how the fresh package directory is spliced into the use text: as it is, upper-cased, as
    // a sibling name ending in "X", or not at all.
    enum Dir { Plain, Capitals, Sibling, None };
    struct Case {
        const char16_t* before;
        Dir dir;
        const char16_t* after;
        std::set<std::string> extracted;
    } cases[] = {
        {u"", Plain, u"PackageFiles\\Bin\\tool.exe", bin},
        {u"\"", Plain, u"PackageFiles\\Bin\\tool.exe\" /log C:\\logs\\x.txt", bin},
        {u"regedit /s ", Capitals, u"packagefiles/reg/settings.reg", reg},
        {u"", Plain, u"PackageFiles\\Product\\*", product},
        {u"", Plain, u"PackageFiles\\Empty\\", {"\\PackageFiles\\Empty\\"}},
        {u"", Plain, u"top.txt", everything},
        {u"", Plain, u"PackageFiles\\settings.ini", packageFiles},
        {u"C:\\Program Files\\App\\tool.exe", None, u"", {}},
        {u"", Sibling, u"PackageFiles\\Bin\\tool.exe", {}},
    };
    // Each case gets its own directory and PackageContent, so extractions from earlier cases
    // neither count nor show on disk.
    for (const Case& c : cases) {
        TempDir fresh;
        const std::u16string d = fresh.WidePath();
        std::u16string text = c.before;
        if (c.dir == Plain) text += d;
        if (c.dir == Capitals) text += Upper(d);
        if (c.dir == Sibling) text += d.substr(0, d.size() - 1) + u"X\\";
        text += c.after;
        SCOPED_TRACE(U8(text));
        PackageContent content;
        ASSERT_TRUE(content.OpenCopy(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()));
        content.SetDirectory(d);
        // The script is marked in every case, which is why it is added to each expected set.
        ASSERT_TRUE(content.MarkEntry(U16(script)));
        // A name in the package directory itself, like top.txt, brings out the whole package. A
        // missing name below PackageFiles still brings out all of PackageFiles.
        content.MarkUse(text);
        ASSERT_TRUE(content.ExtractMarked());

        std::set<std::string> expected = c.extracted;
        expected.insert(script);
        std::set<std::string> got;
        for (const PackageEntry& e : content.Listing()) {
            if (content.IsExtracted(e)) got.insert(U8(e.path));
            std::string path = fresh.Path() + U8(e.path), bytes;
            for (char& ch : path)
                if (ch == '\\') ch = '/';
            // Directory entries (flag 0x80) are skipped. A file must be on disk exactly when it is
            // expected.
            if (!(e.flags & 0x80)) {
                EXPECT_EQ(ReadFileBytes(path, bytes), expected.count(U8(e.path)) == 1) << path;
            }
        }
        EXPECT_EQ(got, expected);
    }
}

TEST_F(PackageContentTest, ExtractingAgainWritesOnlyWhatIsNew) {
    content_.MarkUse(dir_ + u"PackageFiles\\Reg\\settings.reg");
    ASSERT_TRUE(content_.ExtractMarked());
    // Only settings.reg is extracted so far.
    EXPECT_EQ(content_.ExtractedCount(), 1u);
    ASSERT_TRUE(OnDisk("PackageFiles/Reg/settings.reg"));
    // A file removed after its extraction is not written again: each entry
    // is extracted once.
    std::string path = temp_.Path() + "PackageFiles/Reg/settings.reg";
    // The file is deleted so the second extraction can show that an entry already extracted is not
    // written again.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    content_.MarkUse(dir_ + u"PackageFiles\\Bin\\tool.exe");
    ASSERT_TRUE(content_.ExtractMarked());
    // The count is cumulative: settings.reg plus the three files of Bin's directory tree, 1 + 3 =
    // 4.
    EXPECT_EQ(content_.ExtractedCount(), 4u);
    EXPECT_FALSE(OnDisk("PackageFiles/Reg/settings.reg"));
    EXPECT_TRUE(OnDisk("PackageFiles/Bin/plugins/p.dll"));
}

}  // namespace

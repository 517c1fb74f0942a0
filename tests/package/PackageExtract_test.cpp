#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageBytes.h"
#include "StringSink.h"
#include "TestSupport.h"
#include "package/PackageFormat.h"
#include "package/PackageWriter.h"
#include "sysutil/DirectoryUtils.h"

namespace {

#ifdef _WIN32
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

// A package with nested and empty directories, a zero-length file, a large
// file, top-level files before and after the directories, and a file
// without an extension. (Names that differ only in case cannot be in one
// directory: the reader refuses such a package.)
class PackageExtract : public ::testing::Test {
protected:
    void SetUp() override {
        big_.resize(40000);
        for (size_t i = 0; i < big_.size(); ++i) big_[i] = static_cast<char>(i * 13 + 1);
        StringSink sink;
        PackageWriter w(sink, 1252);
        File(w, u"top.txt", "top");
        ASSERT_EQ(w.BeginDirectory(u"PackageFiles"), RESULT_OK);
        File(w, u"SetupScript.xml", "<script/>");
        File(w, u"LICENSE", "license");
        ASSERT_EQ(w.BeginDirectory(u"Product"), RESULT_OK);
        File(w, u"big.bin", big_);
        File(w, u"zero.dat", "");
        ASSERT_EQ(w.EndDirectory(), RESULT_OK);
        ASSERT_EQ(w.BeginDirectory(u"Logs"), RESULT_OK);
        ASSERT_EQ(w.EndDirectory(), RESULT_OK);
        ASSERT_EQ(w.EndDirectory(), RESULT_OK);
        File(w, u"last.txt", "last");
        ASSERT_EQ(w.Finish(), RESULT_OK);
        bytes_ = sink.bytes;
        reader_.Attach(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
        ASSERT_TRUE(reader_.ReadListing(entries_));
        ASSERT_EQ(entries_.size(), 7u);
    }

    static void File(PackageWriter& w, const std::u16string& name, const std::string& data) {
        ASSERT_EQ(w.BeginFile(name), RESULT_OK);
        ASSERT_EQ(w.WriteFileData(data.data(), data.size()), RESULT_OK);
        ASSERT_EQ(w.EndFile(), RESULT_OK);
    }

    std::string Read(const TempDir& dir, const std::string& relative) {
        std::string path = dir.Path() + relative, bytes;
        for (char& c : path)
            if (c == '/') c = kSep[0];
        return ReadFileBytes(path, bytes) ? bytes : std::string("<missing>");
    }

    std::string big_;
    std::string bytes_;
    PackageReader reader_;
    std::vector<PackageEntry> entries_;
};

TEST_F(PackageExtract, WritesEveryEntry) {
    TempDir dir;
    // Nested entries begin with a backslash after the directory's own
    // separator: destinations hold a doubled separator.
    ASSERT_TRUE(reader_.Extract(entries_, u"", dir.WidePath()));
    EXPECT_EQ(Read(dir, "top.txt"), "top");
    EXPECT_EQ(Read(dir, "PackageFiles/SetupScript.xml"), "<script/>");
    // A file without an extension below directories without dots is a file,
    // not a directory of that name.
    EXPECT_EQ(Read(dir, "PackageFiles/LICENSE"), "license");
    EXPECT_EQ(Read(dir, "PackageFiles/Product/big.bin"), big_);
    EXPECT_EQ(Read(dir, "PackageFiles/Product/zero.dat"), "");
    EXPECT_TRUE(IsDirectory((dir.WidePath() + u"PackageFiles" + U16(kSep) + u"Logs").c_str()));
    EXPECT_FALSE(IsDirectory((dir.WidePath() + u"top.txt").c_str()));
}

// The packer's extraction replaces what is there; the installer's, into a
// package directory it has just made, refuses a name that someone else
// made first.
TEST_F(PackageExtract, ExistingFiles) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "top.txt", std::string(100, 'x')));
#ifdef _WIN32
    EXPECT_FALSE(reader_.Extract(entries_, u"top.txt", dir.WidePath()));
    EXPECT_EQ(Read(dir, "top.txt"), std::string(100, 'x'));
#else
    ASSERT_TRUE(reader_.Extract(entries_, u"top.txt", dir.WidePath()));
    EXPECT_EQ(Read(dir, "top.txt"), "top");
#endif
}

TEST_F(PackageExtract, WritesOneNamedEntryFoundWithoutRegardToCase) {
    TempDir dir;
    ASSERT_TRUE(reader_.Extract(entries_, u"\\packagefiles\\setupscript.xml", dir.WidePath()));
    EXPECT_EQ(Read(dir, "PackageFiles/SetupScript.xml"), "<script/>");
    EXPECT_EQ(Read(dir, "top.txt"), "<missing>");
    EXPECT_EQ(Read(dir, "PackageFiles/LICENSE"), "<missing>");

    ASSERT_TRUE(reader_.Extract(entries_, u"\\PackageFiles\\Logs\\", dir.WidePath()));
    EXPECT_TRUE(IsDirectory((dir.WidePath() + u"PackageFiles" + U16(kSep) + u"Logs").c_str()));

    EXPECT_FALSE(reader_.Extract(entries_, u"\\PackageFiles\\missing.txt", dir.WidePath()));
    EXPECT_FALSE(reader_.Extract(entries_, u"SetupScript.xml", dir.WidePath()));
}

TEST_F(PackageExtract, EmptyListing) {
    std::string empty = PackageBytes().List(0, 0).Trailer().Str();
    PackageReader reader;
    reader.Attach(reinterpret_cast<const uint8_t*>(empty.data()), empty.size());
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(reader.ReadListing(entries));
    TempDir dir;
    EXPECT_TRUE(reader.Extract(entries, u"", dir.WidePath()));
    EXPECT_FALSE(reader.Extract(entries, u"a.txt", dir.WidePath()));
    EXPECT_FALSE(PackageReader().Extract(entries, u"", dir.WidePath()));
}

// A file where a directory must be created stops the extraction there;
// what came before stays.
TEST_F(PackageExtract, StopsAtTheFirstFailingEntry) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "PackageFiles", "in the way"));
    size_t failed = 99;
    EXPECT_FALSE(reader_.Extract(entries_, u"", dir.WidePath(), &failed));
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(Read(dir, "top.txt"), "top");
    EXPECT_EQ(Read(dir, "last.txt"), "<missing>");
}

TEST_F(PackageExtract, WriteEntryFileRefusals) {
    TempDir dir;
    std::u16string target = dir.WidePath() + u"out.bin";
    EXPECT_TRUE(reader_.WriteEntryFile(entries_[0], target));
    EXPECT_FALSE(reader_.WriteEntryFile(entries_[0], u""));
    EXPECT_FALSE(PackageReader().WriteEntryFile(entries_[0], target));
    PackageEntry directory = entries_[0];
    directory.flags = PACKAGE_FLAG_DIRECTORY;
    EXPECT_FALSE(reader_.WriteEntryFile(directory, target));
    PackageEntry outside = entries_[0];
    outside.size = static_cast<uint32_t>(bytes_.size()) + 1;
    EXPECT_FALSE(reader_.WriteEntryFile(outside, target));
    // A directory cannot be opened as a file.
    EXPECT_FALSE(reader_.WriteEntryFile(entries_[0], dir.WidePath() + u"."));
}

}  // namespace

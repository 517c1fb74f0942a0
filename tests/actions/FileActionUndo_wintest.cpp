// <File>, <DelFile> and <DelDir> inside a run's transaction: what they
// change is put back by their records, and <File> tells the free-space
// check what it will write.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FileActionsTest.h"
#include "MemoryChangeJournal.h"
#include "StringSink.h"
#include "TreeSnapshot_win.h"
#include "actions/DelDirAction.h"
#include "actions/DelFileAction.h"
#include "actions/FileAction.h"
#include "package/PackageWriter.h"
#include "sysutil/FileUtils.h"

using namespace filetest;
using treesnapshot::Snapshot;

namespace {

class FileActionUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each later path is built under this temp directory, so an empty path would send every
        // file elsewhere; the directory list below names each parent before its child, since
        // CreateDirectoryW makes one level only.
        ASSERT_FALSE(dir.Path().empty());
        src = dir.Path() + "src\\";
        tree = dir.Path() + "tree\\";
        backups = dir.Path() + "backups\\";
        for (const std::string& d : {src, src + "sub", tree, tree + "sub", tree + "sub\\deep", backups})
            ASSERT_TRUE(MakeDir(d));
        ASSERT_TRUE(WriteFileBytes(src + "a.txt", "new a"));
        ASSERT_TRUE(WriteFileBytes(src + "sub\\b.txt", "new b"));
        // Thirteen bytes, and with no counterpart in the tree, so copying it creates a file rather
        // than replacing one.
        ASSERT_TRUE(WriteFileBytes(src + "sub\\c.txt", "new c, longer"));
        // The tree that the run changes: a read-only file it replaces,
        // files it leaves, a nested directory.
        ASSERT_TRUE(WriteFileBytes(tree + "a.txt", "old a"));
        // The copy must replace a read-only file, and undo must bring back both its bytes and this
        // attribute.
        ASSERT_TRUE(SetFileAttributesW(W(tree + "a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(WriteFileBytes(tree + "keep.txt", "keep"));
        ASSERT_TRUE(WriteFileBytes(tree + "sub\\b.txt", "old b"));
        ASSERT_TRUE(WriteFileBytes(tree + "sub\\deep\\d.txt", "deep"));
        ASSERT_TRUE(SetFileAttributesW(W(tree + "sub\\deep\\d.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    }

    // The same tree as `src` in a package whose directory is `src`.
    void UsePackage() {
        StringSink sink;
        PackageWriter w(sink, 1252);
        Put(w, u"a.txt", "new a");
        ASSERT_EQ(w.BeginDirectory(u"sub"), RESULT_OK);
        Put(w, u"b.txt", "new b");
        Put(w, u"c.txt", "new c, longer");
        ASSERT_EQ(w.EndDirectory(), RESULT_OK);
        // An empty directory exists only in the package, so a copy from the package makes one more
        // item than the same copy from the disk.
        ASSERT_EQ(w.BeginDirectory(u"empty"), RESULT_OK);
        ASSERT_EQ(w.EndDirectory(), RESULT_OK);
        ASSERT_EQ(w.Finish(), RESULT_OK);
        // Kept in the fixture so the bytes that content is opened on outlive this function.
        bytes = sink.bytes;
        ASSERT_TRUE(content.OpenCopy(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        // Paths under src now resolve to the package's entries, and setting context.package makes
        // every later Run and Plan read from it.
        content.SetDirectory(U16(src));
        context.package = &content;
    }

    // The ASSERTs here return only from Put, not from the test that calls it.
    static void Put(PackageWriter& w, const std::u16string& name, const std::string& text) {
        ASSERT_EQ(w.BeginFile(name), RESULT_OK);
        ASSERT_EQ(w.WriteFileData(text.data(), text.size()), RESULT_OK);
        ASSERT_EQ(w.EndFile(), RESULT_OK);
    }

    template <typename Action>
    ResultCode Run(const std::string& element) {
        ElementList list(element);
        EXPECT_TRUE(list.Loaded());
        if (!list.Loaded()) return ERR_FAILED;
        Action action(list.At(0));
        return action.Execute(context);
    }

    // Runs the elements with a journal, undoes them twice, and compares.
    void RunAndUndo(const std::function<void()>& run) {
        // The snapshot is taken before the journal exists, so it shows the tree as the run found
        // it.
        const std::string before = Snapshot(W(tree));
        MemoryChangeJournal journal(U16(backups));
        run();
        // Deactivated before UndoAll, so the changes undo makes are not themselves recorded.
        journal.Deactivate();
        // Proves the run changed something; otherwise the equality checks after undo would pass
        // without undoing anything.
        EXPECT_NE(before, Snapshot(W(tree)));
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Snapshot(W(tree)));
        // A second UndoAll must also return 0 and leave the tree as it was, so repeating the undo
        // does no harm.
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Snapshot(W(tree)));
        // After undo, no saved copy may be left in the backups directory.
        EXPECT_EQ("", Snapshot(W(backups)));
    }

    // Only PlanWrites is called, never Execute, so nothing is written; each entry gives a target
    // and the bytes it will receive.
    std::vector<PlannedWrite> Plan(const std::string& element) {
        ElementList list(element);
        EXPECT_TRUE(list.Loaded());
        std::vector<PlannedWrite> out;
        if (!list.Loaded()) return out;
        FileAction action(list.At(0));
        action.PlanWrites(context, out);
        return out;
    }

    TempDir dir;
    std::string src;
    std::string tree;
    std::string backups;
    SetupContext context;
    std::string bytes;
    PackageContent content;
};

TEST_F(FileActionUndoTest, APackageDirectoryCopiedOverATreeIsUndone) {
    UsePackage();
    RunAndUndo([&] {
        ASSERT_EQ(0u, Run<FileAction>("<File Src=\"" + src + "*\" Dest=\"" + tree + "*\"/>"));
        // The second copy goes into a new nested "made\App 1.0" directory, which undo must remove
        // again.
        ASSERT_EQ(0u, Run<FileAction>("<File Src=\"" + src + "*\" Dest=\"" + tree + "made\\App 1.0\\*\"/>"));
        EXPECT_EQ("new c, longer", Read(tree + "sub\\c.txt"));
        EXPECT_TRUE(IsDir(tree + "empty"));
    });
}

// A journal that counts its writes, each of which is a flush to the disk.
class CountingJournal : public MemoryChangeJournal {
public:
    using MemoryChangeJournal::MemoryChangeJournal;
    // Counts one write per call, whatever the number of records passed.
    ResultCode Append(const UndoRecord& record) override {
        ++writes;
        return MemoryChangeJournal::Append(record);
    }
    ResultCode AppendAll(const std::vector<UndoRecord>& all) override {
        ++writes;
        return MemoryChangeJournal::AppendAll(all);
    }
    int writes = 0;
};

// The files of a directory copy are saved together before the first of
// them is written: one flush for all, not one for each.
TEST_F(FileActionUndoTest, TheFilesOfADirectoryCopyAreSavedWithOneFlush) {
    // Each pass opens its own journal and undoes its copy, so the second pass starts from the
    // original tree.
    for (const bool fromPackage : {false, true}) {
        if (fromPackage) UsePackage();
        CountingJournal journal(U16(backups));
        ASSERT_EQ(0u, Run<FileAction>("<File Src=\"" + src + "*\" Dest=\"" + tree + "*\"/>"));
        journal.Deactivate();
        // a.txt and sub\b.txt saved, sub\c.txt new; the package's empty
        // directory is one more.
        EXPECT_EQ(3u + (fromPackage ? 1u : 0u), journal.records.size()) << fromPackage;
        // One batch for all three files; the package's empty directory adds a second write.
        EXPECT_EQ(1 + (fromPackage ? 1 : 0), journal.writes) << fromPackage;
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ("old b", Read(tree + "sub\\b.txt"));
    }
}

TEST_F(FileActionUndoTest, FilesFromTheDiskAreUndone) {
    RunAndUndo([&] {
        ASSERT_EQ(0u, Run<FileAction>("<File Src=\"" + src + "a.txt\" Dest=\"" + tree + "a.txt\"/>"));
        // The x\y directories do not exist yet and must be created, then removed by undo.
        ASSERT_EQ(0u, Run<FileAction>("<File Src=\"" + src + "a.txt\" Dest=\"" + tree + "x\\y\\a.txt\"/>"));
        // Copies src into tree\sub, replacing nothing but adding a.txt plus a nested sub\b.txt and
        // sub\c.txt.
        ASSERT_EQ(0u, Run<FileAction>("<File Src=\"" + src + "*\" Dest=\"" + tree + "sub\\*\"/>"));
        EXPECT_EQ("new a", Read(tree + "a.txt"));
    });
}

TEST_F(FileActionUndoTest, DeletedFilesAndDirectoriesAreUndone) {
    RunAndUndo([&] {
        ASSERT_EQ(0u, Run<DelFileAction>("<DelFile Src=\"" + tree + "a.txt\"/>"));
        ASSERT_EQ(0u, Run<DelDirAction>("<DelDir Src=\"" + tree + "sub\" CheckIsEmpty=\"false\"/>"));
        EXPECT_FALSE(Exists(tree + "a.txt"));
        EXPECT_FALSE(Exists(tree + "sub"));
    });
}

TEST_F(FileActionUndoTest, PlannedWritesFollowTheSourceRules) {
    using Planned = std::vector<std::pair<std::string, uint64_t>>;
    // Sorting makes the comparison independent of the order in which PlanWrites lists its targets.
    auto plain = [](const std::vector<PlannedWrite>& writes) {
        Planned out;
        for (const PlannedWrite& w : writes) out.emplace_back(U8(w.target), w.size);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::string to = dir.Path() + "to\\";
    // 5, 5 and 13 are the byte lengths of "new a", "new b" and "new c, longer".
    const Planned tree3 = {{to + "a.txt", 5}, {to + "sub\\b.txt", 5}, {to + "sub\\c.txt", 13}};
    // From the disk: the files below the source, the one file, nothing for
    // a missing source.
    EXPECT_EQ(tree3, plain(Plan("<File Src=\"" + src + "*\" Dest=\"" + to + "*\"/>")));
    // A source ending in '\' with a destination without a star plans the same targets as the star
    // form.
    EXPECT_EQ(tree3, plain(Plan("<File Src=\"" + src + "\" Dest=\"" + dir.Path() + "to\"/>")));
    EXPECT_EQ(Planned({{to + "one.txt", 13}}),
              plain(Plan("<File Src=\"" + src + "sub\\c.txt\" Dest=\"" + to + "one.txt\"/>")));
    // Missing sources and empty attributes plan nothing; they do not fail.
    EXPECT_EQ(Planned(), plain(Plan("<File Src=\"" + src + "none.txt\" Dest=\"" + to + "none.txt\"/>")));
    EXPECT_EQ(Planned(), plain(Plan("<File Src=\"" + src + "none\\*\" Dest=\"" + to + "*\"/>")));
    EXPECT_EQ(Planned(), plain(Plan("<File Src=\"\" Dest=\"\"/>")));

    // From the package, with nothing of it on the disk.
    UsePackage();
    // With src gone from the disk, sizes can come only from the package's entries; its empty
    // directory plans no write, so the result is still tree3.
    ASSERT_EQ(0u, DeleteDirectoryTree(U16(src).c_str()));
    EXPECT_EQ(tree3, plain(Plan("<File Src=\"" + src + "*\" Dest=\"" + to + "*\"/>")));
    EXPECT_EQ(Planned({{to + "one.txt", 13}}),
              plain(Plan("<File Src=\"" + src + "sub\\c.txt\" Dest=\"" + to + "one.txt\"/>")));
}

}  // namespace

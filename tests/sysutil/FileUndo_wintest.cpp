// The file operations inside a run's transaction: each saves what undoes it
// before it changes anything, and applying the records from the last to the
// first leaves the tree as it was (bytes, attributes, last-write times).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "MemoryChangeJournal.h"
#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "TreeSnapshot_win.h"
#include "sysutil/DirectoryUtils.h"
#include "sysutil/FileUndo.h"
#include "sysutil/FileUtils.h"
#include "sysutil/ShortcutFile.h"

using namespace systest;
using treesnapshot::Snapshot;

namespace {

std::u16string S(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

class FileUndoTest : public testing::Test {
protected:
    void SetUp() override {
        const std::wstring base = W(temp_.WidePath());
        ASSERT_FALSE(base.empty());
        dir_ = base + L"tree\\";
        backups_ = base + L"backups\\";
        ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(backups_.c_str(), nullptr));
        // What the run changes: a read-only file, a hidden one, a nested
        // tree; all with a last-write time far in the past.
        MakeFile(L"app.dll", "old app", FILE_ATTRIBUTE_READONLY);
        MakeFile(L"notes.txt", "notes", FILE_ATTRIBUTE_HIDDEN);
        ASSERT_TRUE(CreateDirectoryW((dir_ + L"data").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((dir_ + L"data\\deep").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((dir_ + L"data\\empty").c_str(), nullptr));
        MakeFile(L"data\\a.txt", "a");
        MakeFile(L"data\\deep\\b.txt", "b", FILE_ATTRIBUTE_READONLY);
        ASSERT_TRUE(SetFileAttributesW((dir_ + L"data\\deep").c_str(), FILE_ATTRIBUTE_HIDDEN));
        source_ = base + L"source\\";
        ASSERT_TRUE(CreateDirectoryW(source_.c_str(), nullptr));
        ASSERT_TRUE(WriteText(source_ + L"new.txt", "new bytes"));
    }

    void MakeFile(const std::wstring& relative, const std::string& text, DWORD attributes = 0) {
        const std::wstring path = dir_ + relative;
        ASSERT_TRUE(WriteText(path, text));
        HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        FILETIME past;
        past.dwLowDateTime = 0x12345600;
        past.dwHighDateTime = 0x01D5A000;  // late 2019
        SetFileTime(file, &past, nullptr, &past);
        CloseHandle(file);
        if (attributes) {
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
        }
    }

    // Runs `change` with a journal active, checks that it changed the tree,
    // undoes it, and checks the tree is as before; then undoes it again.
    void ChangeAndUndo(const std::function<void()>& change) {
        const std::string before = Snapshot(dir_);
        MemoryChangeJournal journal(S(backups_));
        change();
        journal.Deactivate();
        EXPECT_NE(before, Snapshot(dir_)) << "the change changed nothing";
        EXPECT_FALSE(journal.records.empty());
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Snapshot(dir_));
        // An interrupted rollback runs again: harmless.
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Snapshot(dir_));
        EXPECT_EQ("", Snapshot(backups_)) << "every backup went back";
    }

    TempDir temp_;
    std::wstring dir_;
    std::wstring backups_;
    std::wstring source_;
};

TEST_F(FileUndoTest, WritesOverReadOnlyFilesAndIntoNewDirectoriesAreUndone) {
    ChangeAndUndo([&] {
        ASSERT_EQ(0u, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"app.dll"), false));
        ASSERT_EQ(0u, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"notes.txt"), false));
        ASSERT_EQ(0u, CreateDirectoryTree(U(dir_ + L"made\\one\\two\\")));
        ASSERT_EQ(0u, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"made\\one\\two\\x.txt"), false));
        ASSERT_EQ(0u, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"data\\fresh.txt"), false));
        const std::string bytes = "written from memory";
        ASSERT_EQ(0u, WriteBytesReplacing(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                          U(dir_ + L"data\\a.txt"), false));
        ASSERT_EQ(0u, WriteBytesReplacing(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                          U(dir_ + L"data\\deep\\b.txt"), false));
        // A second write of the same target saves nothing more.
        ASSERT_EQ(0u, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"data\\a.txt"), false));
        EXPECT_EQ("new bytes", ReadText(dir_ + L"data\\a.txt"));
    });
}

TEST_F(FileUndoTest, DeletedFilesAndTreesComeBack) {
    ChangeAndUndo([&] {
        ASSERT_EQ(0u, DeleteFileOrDefer(U(dir_ + L"app.dll")));
        ASSERT_EQ(0u, DeleteDirectoryTree(U(dir_ + L"data")));
        EXPECT_FALSE(Exists(dir_ + L"data"));
        EXPECT_FALSE(Exists(dir_ + L"app.dll"));
    });
}

// A tree that cannot go aside in one rename (Windows refuses it while a
// file in it is held open) is saved and removed entry by entry: undone the
// same.
TEST_F(FileUndoTest, ATreeThatCannotBeMovedAsideIsSavedEntryByEntry) {
    FileSteps steps = SetFileSteps(FileSteps{});
    FileSteps refusing = steps;
    refusing.moveFile = [](const char16_t*, const char16_t*, uint32_t) -> ResultCode { return ERROR_ACCESS_DENIED; };
    SetFileSteps(refusing);
    ChangeAndUndo([&] {
        ASSERT_EQ(0u, DeleteDirectoryTree(U(dir_ + L"data")));
        EXPECT_FALSE(Exists(dir_ + L"data"));
    });
    SetFileSteps(steps);
}

TEST_F(FileUndoTest, ADirectoryCopiedOverAnExistingTreeIsUndone) {
    ASSERT_TRUE(CreateDirectoryW((source_ + L"deep").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((source_ + L"other").c_str(), nullptr));
    ASSERT_TRUE(WriteText(source_ + L"a.txt", "copied a"));
    ASSERT_TRUE(WriteText(source_ + L"deep\\b.txt", "copied b"));
    ASSERT_TRUE(WriteText(source_ + L"other\\c.txt", "copied c"));
    ChangeAndUndo([&] {
        ASSERT_EQ(0u, CopyDirectoryTree(U(source_), U(dir_ + L"data")));
        EXPECT_EQ("copied b", ReadText(dir_ + L"data\\deep\\b.txt"));
    });
}

// The process may die between a record and its change: undoing records
// whose changes never came leaves everything as it is, backups gone.
TEST_F(FileUndoTest, RecordsWhoseChangeNeverCameAreHarmless) {
    const std::string before = Snapshot(dir_);
    MemoryChangeJournal journal(S(backups_));
    EXPECT_EQ(0u, SaveFileBeforeChange(S(dir_ + L"app.dll"), UNDO_CHANGE_WRITE));
    EXPECT_EQ(0u, SaveFileBeforeChange(S(dir_ + L"notes.txt"), UNDO_CHANGE_WRITE, true));
    EXPECT_EQ(0u, SaveFileBeforeChange(S(dir_ + L"never\\made.txt"), UNDO_CHANGE_WRITE));
    EXPECT_EQ(0u, SaveDirectoryBeforeCreate(S(dir_ + L"nope\\nothing\\")));
    EXPECT_EQ(0u, SaveTreeBeforeRemove(S(dir_ + L"data")));
    EXPECT_EQ(0u, NoteRestartOperation(S(dir_ + L"app.dll_New_0000ABCD"), S(dir_ + L"app.dll")));
    journal.Deactivate();
    // The file, its missing directory, the directory, the tree (three
    // directories, two files), the restart pair.
    EXPECT_EQ(11u, journal.records.size());
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(before, Snapshot(dir_));
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(before, Snapshot(dir_));
    EXPECT_EQ("", Snapshot(backups_));
}

// A journal that cannot write stops every change before it starts.
TEST_F(FileUndoTest, ASaverThatFailsStopsTheChange) {
    const std::string before = Snapshot(dir_);
    MemoryChangeJournal journal(S(backups_));
    journal.failAppend = ERROR_DISK_FULL;
    const std::string bytes = "x";
    const ResultCode full = ERROR_DISK_FULL;
    EXPECT_EQ(full, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"app.dll"), false));
    EXPECT_EQ(full, WriteBytesReplacing(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                        U(dir_ + L"new.txt"), false));
    EXPECT_EQ(full, DeleteFileOrDefer(U(dir_ + L"notes.txt")));
    EXPECT_EQ(full, DeleteDirectoryTree(U(dir_ + L"data")));
    EXPECT_EQ(full, CreateDirectoryTree(U(dir_ + L"made\\")));
    EXPECT_EQ(full, CopyDirectoryTree(U(source_), U(dir_ + L"copy")));
    EXPECT_TRUE(journal.records.empty());
    EXPECT_EQ(before, Snapshot(dir_));
    EXPECT_EQ("", Snapshot(backups_)) << "no backup is left without its record";

    // Once the journal takes records again, the same items are saved at
    // their next change, and undone with it.
    journal.failAppend = RESULT_OK;
    EXPECT_EQ(0u, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"app.dll"), false));
    EXPECT_EQ(0u, DeleteDirectoryTree(U(dir_ + L"data")));
    EXPECT_EQ(0u, CreateDirectoryTree(U(dir_ + L"made\\")));
    EXPECT_EQ(0u, journal.UndoAll());
    journal.Deactivate();
    EXPECT_EQ(before, Snapshot(dir_));
}

// Without a journal nothing is saved: the operations work as always.
TEST_F(FileUndoTest, WithoutAJournalNothingIsSaved) {
    ASSERT_EQ(nullptr, ActiveChangeJournal());
    ASSERT_EQ(0u, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"app.dll"), false));
    ASSERT_EQ(0u, DeleteDirectoryTree(U(dir_ + L"data")));
    EXPECT_EQ("", Snapshot(backups_));
    EXPECT_EQ("new bytes", ReadText(dir_ + L"app.dll"));
}

// A file in use is parked and left to the next restart; the undo takes its
// operations off the list again and puts the file back.
TEST_F(FileUndoTest, RestartOperationsAreTakenOffTheListAgain) {
    const std::wstring module = dir_ + L"loaded.dll";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_VersionOld.dll").c_str(), module.c_str(), FALSE));
    const std::string before = Snapshot(dir_);
    const std::vector<PendingOperation> pendingBefore = PendingOperations();
    MemoryChangeJournal journal(S(backups_));
    {
        ModuleHandle loaded(LoadLibraryW(module.c_str()));
        ASSERT_TRUE(loaded);
        ASSERT_EQ(0u, DeleteFileOrDefer(U(module)));
        EXPECT_FALSE(Exists(module));
        EXPECT_GT(PendingOperations().size(), pendingBefore.size());
    }
    journal.Deactivate();
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(before, Snapshot(dir_));
    const std::vector<PendingOperation> pendingAfter = PendingOperations();
    ASSERT_EQ(pendingBefore.size(), pendingAfter.size());
    for (size_t i = 0; i < pendingBefore.size(); ++i) {
        EXPECT_EQ(pendingBefore[i].from, pendingAfter[i].from);
        EXPECT_EQ(pendingBefore[i].to, pendingAfter[i].to);
    }
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(pendingBefore.size(), PendingOperations().size());
}

// A target held so that it can be neither replaced nor renamed gets its
// new file at the next restart; the undo drops both the operation and the
// waiting "_New_" file.
TEST_F(FileUndoTest, AReplacementWaitingForTheRestartIsUndone) {
    const std::string before = Snapshot(dir_);
    const size_t pendingBefore = PendingOperations().size();
    MemoryChangeJournal journal(S(backups_));
    {
        UniqueHandle lock(CreateFileW((dir_ + L"notes.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock);
        ASSERT_EQ(0u, CopyFileReplacing(U(source_ + L"new.txt"), U(dir_ + L"notes.txt"), false));
    }
    journal.Deactivate();
    EXPECT_NE(before, Snapshot(dir_)) << "the new file waits beside the target";
    EXPECT_EQ(pendingBefore + 1, PendingOperations().size());
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(before, Snapshot(dir_));
    EXPECT_EQ(pendingBefore, PendingOperations().size());
}

// The run's new file is in use when the run is undone (a library loaded
// from it): it steps aside and the old file takes its name again.
TEST_F(FileUndoTest, ANewFileInUseStepsAsideForTheOldOne) {
    const std::wstring target = dir_ + L"lib.dll";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_VersionOld.dll").c_str(), target.c_str(), FALSE));
    const std::string before = Snapshot(dir_);
    MemoryChangeJournal journal(S(backups_));
    ASSERT_EQ(0u, CopyFileReplacing(U(BuiltFile(L"zs_VersionNew.dll")), U(target), false));
    journal.Deactivate();
    ASSERT_EQ(ReadText(BuiltFile(L"zs_VersionNew.dll")), ReadText(target));
    const size_t pendingBefore = PendingOperations().size();
    {
        ModuleHandle loaded(LoadLibraryW(target.c_str()));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Snapshot(dir_));
    }
    // The new file waits beside the backups for its deletion.
    EXPECT_EQ(pendingBefore + 1, PendingOperations().size());
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(before, Snapshot(dir_));
}

// A link made new, and one saved over an existing link (the link object
// writes into the file: its backup is a copy).
TEST_F(FileUndoTest, ShortcutsMadeAndSavedOverAreUndone) {
    wchar_t programs[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, programs, SHORTCUT_FOLDER_PROGRAMS, FALSE));
    const std::wstring base = W(temp_.WidePath());
    const std::wstring sub = L"zs undo " + base.substr(base.find_last_of(L'\\', base.size() - 2) + 1);
    const std::wstring folder = std::wstring(programs) + L"\\" + sub;
    const std::u16string subfolder = S(sub);

    {
        MemoryChangeJournal journal(S(backups_));
        ASSERT_EQ(0u, CreateShortcutFile(SHORTCUT_FOLDER_PROGRAMS, (subfolder + u"\\inner").c_str(), u"App",
                                         U(dir_ + L"app.dll"), u"", 0, u""));
        journal.Deactivate();
        ASSERT_TRUE(Exists(folder + L"\\inner\\App.lnk"));
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_FALSE(Exists(folder));
    }

    ASSERT_EQ(0u, CreateShortcutFile(SHORTCUT_FOLDER_PROGRAMS, subfolder.c_str(), u"App", U(dir_ + L"app.dll"), u"",
                                     0, u""));
    const std::string before = Snapshot(folder + L"\\");
    ASSERT_NE("", before);
    {
        MemoryChangeJournal journal(S(backups_));
        ASSERT_EQ(0u, CreateShortcutFile(SHORTCUT_FOLDER_PROGRAMS, subfolder.c_str(), u"App",
                                         U(dir_ + L"notes.txt"), u"", 0, u"--other"));
        journal.Deactivate();
        ASSERT_EQ(1u, journal.records.size());
        EXPECT_EQ(UNDO_FILE_SAVED, journal.records[0].kind);
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Snapshot(folder + L"\\"));
    }
    EXPECT_EQ(0u, DeleteDirectoryTree(U(folder)));
}

}  // namespace

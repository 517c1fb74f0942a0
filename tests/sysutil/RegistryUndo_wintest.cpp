// The registry operations save what undoes them while a journal is active,
// and the records put the registry back exactly: each test changes the real
// registry of the Wine prefix below a key of its own
// ("Software\ZsTest_RegUndo_<pid>_<n>"), applies the records from the last
// to the first and compares a dump of the tree with the one from before.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "MemoryChangeJournal.h"
#include "RegistryDump.h"
#include "TestSupport.h"
#include "platform/WindowsVersion.h"
#include "sysutil/RegistryOps.h"
#include "sysutil/RegistryUndo.h"

using regdump::Dump;
using regdump::Wide;

namespace {

class RegistryUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        base_ = u"Software\\ZsTest_RegUndo_" + U16(std::to_string(GetCurrentProcessId())) + u"_" +
                U16(std::to_string(++counter));
    }
    void TearDown() override {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            for (int32_t key64 : {0, 1}) DeleteRegistryTreeUnsaved(root, base_, key64);
    }

    // Sets a value the plain way (no journal sees it), making the keys.
    void Set(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type,
             const std::string& bytes, REGSAM view = 0) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, Wide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, Wide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    RegistryLocation At(HKEY root, const std::u16string& path, const std::u16string& name = u"",
                        int32_t key64 = 0) {
        RegistryLocation location;
        location.root = root;
        location.subKey = path;
        location.valueName = name;
        location.key64 = key64;
        return location;
    }

    // A tree with nested keys, the default value, an empty key and values
    // of several types.
    void MakeTree(HKEY root, const std::u16string& path, REGSAM view = 0) {
        Set(root, path, u"", REG_SZ, std::string("d\0\0\0", 4), view);
        Set(root, path, u"Text", REG_SZ, std::string("o\0l\0d\0\0\0", 8), view);
        Set(root, path, u"Expand", REG_EXPAND_SZ, std::string("%\0T\0%\0\0\0", 8), view);
        Set(root, path, u"Multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10), view);
        Set(root, path, u"Empty", REG_BINARY, "", view);
        Set(root, path, u"Big", REG_BINARY, std::string(100000, '\x5A'), view);
        Set(root, path + u"\\A\\A1\\deep", u"v", REG_DWORD, std::string("\1\2\3\4", 4), view);
        Set(root, path + u"\\A\\A2", u"back\\slash name", REG_QWORD, std::string(8, '\7'), view);
        HKEY key = nullptr;
        RegCreateKeyExW(root, Wide(path + u"\\B\\empty").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                        &key, nullptr);
        RegCloseKey(key);
    }

    size_t Count(const MemoryChangeJournal& journal, uint16_t kind) {
        size_t count = 0;
        for (const UndoRecord& record : journal.records) count += record.kind == kind;
        return count;
    }

    std::u16string base_;
};

// Values overwritten with another type and size, a value made in a key
// made with its parents: all put back, the made keys gone. Only the first
// write of an item saves it, and the undo can run twice.
TEST_F(RegistryUndoTest, WritesAreUndoneExactly) {
    MakeTree(HKEY_CURRENT_USER, base_);
    const std::string before = Dump(HKEY_CURRENT_USER, base_);
    {
        MemoryChangeJournal journal(u"");
        const RegistryLocation text = At(HKEY_CURRENT_USER, base_, u"Text");
        EXPECT_EQ(WriteRegistryDword(&text, 7), RESULT_OK);
        EXPECT_EQ(WriteRegistryString(&text, u"second write"), RESULT_OK);
        const RegistryLocation big = At(HKEY_CURRENT_USER, base_, u"Big");
        const std::string bigger(300000, '\x11');
        EXPECT_EQ(WriteRegistryBinary(&big, bigger.data(), static_cast<DWORD>(bigger.size())), RESULT_OK);
        const RegistryLocation fresh = At(HKEY_CURRENT_USER, base_ + u"\\New\\Deeper\\Deepest", u"Made");
        EXPECT_EQ(WriteRegistryString(&fresh, u"x"), RESULT_OK);
        const RegistryLocation sibling = At(HKEY_CURRENT_USER, base_ + u"\\New\\Other", u"Made");
        EXPECT_EQ(WriteRegistryString(&sibling, u"y"), RESULT_OK);
        const RegistryLocation dflt = At(HKEY_CURRENT_USER, base_);
        EXPECT_EQ(WriteRegistryString(&dflt, u"new default"), RESULT_OK);
        ASSERT_NE(Dump(HKEY_CURRENT_USER, base_), before);

        // Text, Big, Made (twice: two keys), the default value; for each
        // made path the outermost key that was missing at the time.
        EXPECT_EQ(Count(journal, UNDO_REGISTRY_VALUE), 5u);
        ASSERT_EQ(Count(journal, UNDO_REGISTRY_KEY_CREATED), 2u);
        EXPECT_EQ(journal.records[2].kind, UNDO_REGISTRY_KEY_CREATED);
        EXPECT_EQ(U8(journal.records[2].Text(0)), U8(base_ + u"\\New"));
        EXPECT_EQ(U8(journal.records[4].Text(0)), U8(base_ + u"\\New\\Other"));
        EXPECT_EQ(journal.records[0].change, UNDO_CHANGE_WRITE);

        journal.Deactivate();
        EXPECT_EQ(journal.UndoAll(), RESULT_OK);
        EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), before);
        EXPECT_EQ(journal.UndoAll(), RESULT_OK);
        EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), before);
    }

    // A whole path made from a missing key of the test's own: its undo
    // deletes that key and nothing above it.
    const std::u16string top = base_ + u"Top";
    MemoryChangeJournal journal(u"");
    const RegistryLocation made = At(HKEY_CURRENT_USER, top + u"\\a\\b", u"v");
    EXPECT_EQ(WriteRegistryDword(&made, 1), RESULT_OK);
    journal.Deactivate();
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, top), "<missing>\n");
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), before);
}

// A value deleted, a key without sub-keys deleted, a whole nested tree
// deleted: each comes back with every value, type and byte.
TEST_F(RegistryUndoTest, DeletionsAreUndoneExactly) {
    MakeTree(HKEY_CURRENT_USER, base_);
    const std::string before = Dump(HKEY_CURRENT_USER, base_);
    MemoryChangeJournal journal(u"");
    const RegistryLocation multi = At(HKEY_CURRENT_USER, base_, u"Multi");
    EXPECT_EQ(DeleteRegistryValue(&multi), RESULT_OK);
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, base_ + u"\\B\\empty", 0), RESULT_OK);
    const RegistryLocation a = At(HKEY_CURRENT_USER, base_ + u"\\A");
    EXPECT_EQ(DeleteRegistryTree(&a), RESULT_OK);
    const RegistryLocation all = At(HKEY_CURRENT_USER, base_);
    EXPECT_EQ(DeleteRegistryTree(&all), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), "<missing>\n");
    // What is gone already saves nothing.
    EXPECT_EQ(DeleteRegistryTree(&all), static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(DeleteRegistryValue(&multi), static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Count(journal, UNDO_REGISTRY_VALUE), 1u);
    EXPECT_EQ(Count(journal, UNDO_REGISTRY_KEY_SAVED), 3u);
    for (const UndoRecord& record : journal.records) EXPECT_EQ(record.change, UNDO_CHANGE_REMOVE);

    journal.Deactivate();
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), before);
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), before);
}

// Records saved for changes that never happened (the process died between
// the record and the change) put back what is already there.
TEST_F(RegistryUndoTest, UndoOfChangesThatNeverHappenedIsHarmless) {
    MakeTree(HKEY_CURRENT_USER, base_);
    const std::string before = Dump(HKEY_CURRENT_USER, base_);
    MemoryChangeJournal journal(u"");
    EXPECT_EQ(SaveRegistryValueBeforeChange(HKEY_CURRENT_USER, base_, u"Text", 0, UNDO_CHANGE_WRITE), RESULT_OK);
    EXPECT_EQ(SaveRegistryValueBeforeChange(HKEY_CURRENT_USER, base_, u"Nope", 0, UNDO_CHANGE_WRITE), RESULT_OK);
    EXPECT_EQ(SaveRegistryValueBeforeChange(HKEY_CURRENT_USER, base_ + u"\\X\\Y", u"v", 0, UNDO_CHANGE_WRITE),
              RESULT_OK);
    EXPECT_EQ(SaveRegistryKeyBeforeCreate(HKEY_CURRENT_USER, base_ + u"\\Z", 0), RESULT_OK);
    EXPECT_EQ(SaveRegistryTreeBeforeDelete(HKEY_CURRENT_USER, base_ + u"\\A", 0), RESULT_OK);
    EXPECT_EQ(journal.records.size(), 6u);
    journal.Deactivate();
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), before);
}

// When the journal cannot take the record, the change is not made and its
// result is the journal's failure.
TEST_F(RegistryUndoTest, ASaverFailureStopsTheChange) {
    MakeTree(HKEY_CURRENT_USER, base_);
    const std::string before = Dump(HKEY_CURRENT_USER, base_);
    MemoryChangeJournal journal(u"");
    journal.failAppend = ERROR_DISK_FULL;
    const RegistryLocation text = At(HKEY_CURRENT_USER, base_, u"Text");
    EXPECT_EQ(WriteRegistryString(&text, u"new"), static_cast<ResultCode>(ERROR_DISK_FULL));
    const RegistryLocation fresh = At(HKEY_CURRENT_USER, base_ + u"\\New", u"v");
    EXPECT_EQ(WriteRegistryDword(&fresh, 1), static_cast<ResultCode>(ERROR_DISK_FULL));
    EXPECT_EQ(DeleteRegistryValue(&text), static_cast<ResultCode>(ERROR_DISK_FULL));
    const RegistryLocation a = At(HKEY_CURRENT_USER, base_ + u"\\A");
    EXPECT_EQ(DeleteRegistryTree(&a), static_cast<ResultCode>(ERROR_DISK_FULL));
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, base_ + u"\\B\\empty", 0), static_cast<ResultCode>(ERROR_DISK_FULL));
    EXPECT_TRUE(journal.records.empty());
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), before);

    // An item whose record was refused is saved at its next change.
    journal.failAppend = RESULT_OK;
    EXPECT_EQ(DeleteRegistryValue(&text), RESULT_OK);
    ASSERT_EQ(journal.records.size(), 1u);
    EXPECT_EQ(journal.records[0].Number(2), 1u);
    journal.records.clear();

    // Without a journal nothing is saved and the changes are made.
    journal.Deactivate();
    EXPECT_EQ(DeleteRegistryTree(&a), RESULT_OK);
    EXPECT_TRUE(journal.records.empty());
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_ + u"\\A"), "<missing>\n");
}

// Each record keeps its view: on 64-bit Windows the same path in the two
// views is changed and put back independently; on 32-bit Windows there is
// one view and the records still put it back.
TEST_F(RegistryUndoTest, EachViewIsPutBackInItsOwnView) {
    const REGSAM view64 = IsWindows64() ? KEY_WOW64_64KEY : 0;
    const REGSAM view32 = IsWindows64() ? KEY_WOW64_32KEY : 0;
    MakeTree(HKEY_LOCAL_MACHINE, base_, view64);
    if (IsWindows64()) Set(HKEY_LOCAL_MACHINE, base_ + u"\\Only32", u"v", REG_SZ, std::string("3\0\0\0", 4), view32);
    const std::string before64 = Dump(HKEY_LOCAL_MACHINE, base_, view64);
    const std::string before32 = Dump(HKEY_LOCAL_MACHINE, base_, view32);

    MemoryChangeJournal journal(u"");
    const RegistryLocation in64 = At(HKEY_LOCAL_MACHINE, base_ + u"\\A", u"", 1);
    EXPECT_EQ(DeleteRegistryTree(&in64), RESULT_OK);
    const RegistryLocation text64 = At(HKEY_LOCAL_MACHINE, base_, u"Text", 1);
    EXPECT_EQ(WriteRegistryDword(&text64, 64), RESULT_OK);
    const RegistryLocation text32 = At(HKEY_LOCAL_MACHINE, base_, u"Text", 0);
    EXPECT_EQ(WriteRegistryDword(&text32, 32), RESULT_OK);
    const RegistryLocation new32 = At(HKEY_LOCAL_MACHINE, base_ + u"\\New32", u"v", 0);
    EXPECT_EQ(WriteRegistryDword(&new32, 32), RESULT_OK);
    // The tree and the value in the 64-bit view, then the value and the
    // new key in the 32-bit one.
    std::vector<uint64_t> views;
    for (const UndoRecord& record : journal.records) views.push_back(record.Number(1));
    EXPECT_EQ(views, (std::vector<uint64_t>{1, 1, 0, 0, 0}));
    if (IsWindows64()) {
        EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, base_ + u"\\New32", view64), "<missing>\n");
    }
    journal.Deactivate();
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, base_, view64), before64);
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, base_, view32), before32);
}

// Records the undo cannot trust are refused and change nothing.
TEST_F(RegistryUndoTest, DamagedRecordsAreRefused) {
    MakeTree(HKEY_CURRENT_USER, base_);
    const std::string before = Dump(HKEY_CURRENT_USER, base_);
    UndoRecord damaged;
    damaged.kind = UNDO_REGISTRY_KEY_SAVED;
    damaged.numbers = {UNDO_ROOT_CURRENT_USER, 0};
    damaged.texts = {base_};
    damaged.data = {1, 0, 0, 0};
    EXPECT_EQ(UndoChange(damaged), ERR_BAD_DATA);
    UndoRecord noRoot;
    noRoot.kind = UNDO_REGISTRY_KEY_CREATED;
    noRoot.numbers = {9, 0};
    noRoot.texts = {base_};
    EXPECT_EQ(UndoChange(noRoot), ERR_BAD_DATA);
    UndoRecord theRoot = noRoot;
    theRoot.numbers = {UNDO_ROOT_CURRENT_USER, 0};
    theRoot.texts = {u""};
    EXPECT_EQ(UndoChange(theRoot), ERR_BAD_DATA);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, base_), before);
}

}  // namespace

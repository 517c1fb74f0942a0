// <AddRegister>, <DelRegister> and <RunRegFile> inside a run's transaction:
// with a journal active each element saves what undoes it, and applying the
// records from the last to the first leaves the registry of the Wine prefix
// exactly as a dump taken before showed it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "MemoryChangeJournal.h"
#include "RegistryActionsTest.h"
#include "RegistryDump.h"
#include "actions/ActionFactory.h"

using namespace regtest;

namespace {

// Each test works below its own key, Software\ZsTest_RegActionsUndo_<pid>_<n>, so tests in one
// process never see each other's keys. TearDown removes it under both roots and in both views,
// because the tests below write to either view.
class RegistryActionsUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static, so it counts up across every test of this fixture in the process;
        // together with the process id it keeps each base_ distinct.
        static int counter = 0;
        base_ = "Software\\ZsTest_RegActionsUndo_" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++counter);
    }
    void TearDown() override {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            DeleteTree(root, base_, KEY_WOW64_64KEY);
            DeleteTree(root, base_, KEY_WOW64_32KEY);
        }
    }

    ResultCode Run(const std::string& element) { return ExecuteFirstElement(factory_, ScriptBody(element), context_); }

    // Returns the text form of the tree under base_ in one view. Tests compare the dump taken
    // before the journal exists with the one taken after UndoAll, so any key or value the undo
    // misses or adds shows up as a difference.
    std::string Dump(HKEY root, REGSAM view = 0) { return regdump::Dump(root, U16(base_), view); }

    // Unlike SetString, this stores raw bytes of any type, so tests can place binary data, DWORDs
    // and REG_SZ strings given as explicit UTF-16 bytes with their terminator.
    void SetBytes(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& bytes,
                  REGSAM view = 0) {
        HKEY key = nullptr;
        // RegCreateKeyExW makes the key and any missing parents. ORing the view into the access
        // mask picks the 64- or 32-bit view, and a failing ASSERT here returns only from this
        // helper.
        ASSERT_EQ(RegCreateKeyExW(root, W(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, W(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }

    std::string base_;
    ActionFactory factory_;
    SetupContext context_;
};

TEST_F(RegistryActionsUndoTest, AddAndDelRegisterAreUndoneExactly) {
    SetString(HKEY_CURRENT_USER, base_ + "\\App", "Kind", "text");
    // Stores 5000 bytes of 0x42; an element below overwrites them with a value twice that size.
    SetBytes(HKEY_CURRENT_USER, base_ + "\\App", "Blob", REG_BINARY, std::string(5000, '\x42'));
    SetString(HKEY_CURRENT_USER, base_ + "\\App", "Gone", "2");
    SetString(HKEY_CURRENT_USER, base_ + "\\Tree\\A\\A1\\x", "v", "3");
    // Sets the default value of Tree\B to REG_DWORD 1, given as four little-endian bytes; the
    // explicit length keeps the embedded zeros.
    SetBytes(HKEY_CURRENT_USER, base_ + "\\Tree\\B", "", REG_DWORD, std::string("\1\0\0\0", 4));
    SetString(HKEY_CURRENT_USER, base_ + "\\Tree\\B\\B2\\y\\z", "v", "6");
    const std::string before = Dump(HKEY_CURRENT_USER);

    // The journal is made after the dump and before the first Run, so it records every change the
    // elements below make and nothing the setup did.
    MemoryChangeJournal journal(u"");
    // The prefix ends inside the SubKey quotes; each element appends the rest of its path and the
    // closing quote.
    const std::string at = "Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_;
    // REG_SZ becomes REG_DWORD; a large binary grows; a value lands in a key
    // made with its parents.
    EXPECT_EQ(Run("<AddRegister " + at + "\\App\" ValueName=\"Kind\" ValueType=\"REG_DWORD\" ValueData=\"5\"/>"),
              RESULT_OK);
    // The 20000 hex digits parse as 10000 bytes of 0xCC, so the undo must put back the 5000-byte
    // value after a larger one has replaced it.
    EXPECT_EQ(Run("<AddRegister " + at + "\\App\" ValueName=\"Blob\" ValueType=\"REG_BINARY\" ValueData=\"" +
                  std::string(20000, 'C') + "\"/>"),
              RESULT_OK);
    // None of Made, In or Here exists yet. For the dumps to match, the undo has to remove all
    // three keys, not only the one that holds N.
    EXPECT_EQ(Run("<AddRegister " + at + "\\Made\\In\\Here\" ValueName=\"N\" ValueType=\"REG_SZ\" ValueData=\"x\"/>"),
              RESULT_OK);
    EXPECT_EQ(Run("<DelRegister " + at + "\\App\" ValueName=\"Gone\"/>"), RESULT_OK);
    // Removes the whole tree, including the nested keys and the DWORD default value of Tree\B, so
    // the undo has to recreate every level.
    EXPECT_EQ(Run("<DelRegister " + at + "\\Tree\"/>"), RESULT_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Tree"));
    // Proves the elements really changed something, so the equal dumps below come from the undo.
    EXPECT_NE(Dump(HKEY_CURRENT_USER), before);

    // The journal is deactivated first, so the registry writes that UndoAll makes happen with no
    // journal active.
    journal.Deactivate();
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER), before);
    // A second UndoAll must also return RESULT_OK and leave the registry as the first one left it.
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_CURRENT_USER), before);
}

// Key64 picks the view the records keep: on 64-bit Windows a change in one
// view and its undo leave the other view alone.
TEST_F(RegistryActionsUndoTest, BothViewsArePutBack) {
    // On 32-bit Windows there is one view, so both flags are 0 and the two writes below go to the
    // same key, the second overwriting the first.
    const REGSAM view64 = IsWindows64() ? KEY_WOW64_64KEY : 0;
    const REGSAM view32 = IsWindows64() ? KEY_WOW64_32KEY : 0;
    // Writes REG_SZ "64" as UTF-16 bytes. The escape "\000" is written in full so the digit after
    // it is not read as part of the escape, giving 6 bytes: '6', 0, '4', 0, 0, 0.
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\K", "V", REG_SZ, std::string("6\0004\0\0\0", 6), view64);
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\K", "V", REG_SZ, std::string("3\0002\0\0\0", 6), view32);
    const std::string before64 = Dump(HKEY_LOCAL_MACHINE, view64);
    const std::string before32 = Dump(HKEY_LOCAL_MACHINE, view32);

    MemoryChangeJournal journal(u"");
    const std::string at = "Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + base_;
    // The os64 attribute is added only on 64-bit Windows, because on 32-bit Windows an os64
    // element does nothing and the changes to undo would never happen.
    const std::string os64 = IsWindows64() ? " os=\"os64\"" : "";
    // With Key64 this changes V in the 64-bit view from REG_SZ to REG_DWORD; the 32-bit V must
    // stay as it is.
    EXPECT_EQ(Run("<AddRegister " + at + "\\K\" ValueName=\"V\" ValueType=\"REG_DWORD\" ValueData=\"1\" Key64=\"true\"" +
                  os64 + "/>"),
              RESULT_OK);
    EXPECT_EQ(Run("<AddRegister " + at + "\\New\" ValueName=\"V\" ValueType=\"REG_SZ\" ValueData=\"x\" Key64=\"true\"" +
                  os64 + "/>"),
              RESULT_OK);
    // Without Key64 this deletes K in the 32-bit view only, which the checks below confirm on
    // 64-bit Windows.
    EXPECT_EQ(Run("<DelRegister " + at + "\\K\"/>"), RESULT_OK);
    if (IsWindows64()) {
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, base_ + "\\K", view64));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_ + "\\K", view32));
    }
    journal.Deactivate();
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, view64), before64);
    // Both views are checked, so an undo that writes a record back into the wrong view fails one
    // of them.
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, view32), before32);
}

// A failing journal stops the element before the registry changes.
TEST_F(RegistryActionsUndoTest, AFailingJournalStopsTheElement) {
    SetString(HKEY_CURRENT_USER, base_ + "\\App", "Keep", "1");
    const std::string before = Dump(HKEY_CURRENT_USER);
    MemoryChangeJournal journal(u"");
    // Makes the journal's append fail with this code; both elements must return it as their
    // result.
    journal.failAppend = ERROR_DISK_FULL;
    const std::string at = "Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_;
    EXPECT_EQ(Run("<AddRegister " + at + "\\App\" ValueName=\"Keep\" ValueType=\"REG_SZ\" ValueData=\"2\"/>"),
              static_cast<ResultCode>(ERROR_DISK_FULL));
    EXPECT_EQ(Run("<DelRegister " + at + "\\App\"/>"), static_cast<ResultCode>(ERROR_DISK_FULL));
    // Equal dumps show that the failure came before either element wrote or deleted anything.
    EXPECT_EQ(Dump(HKEY_CURRENT_USER), before);
}

// ---- <RunRegFile> ----------------------------------------------------------

class RegFileUndoTest : public RegistryActionsUndoTest {
protected:
    // The script as the editor of "Version 5.00" writes it: UTF-16
    // little-endian with its byte order mark.
    std::string WriteUtf16(const std::string& name, const std::string& text) {
        // Encodes the text as UTF-16 little-endian after the FF FE mark, low byte first: '['
        // (0x5B) becomes 5B 00.
        const std::u16string wide = U16(text);
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : wide) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        const std::string path = temp_.Path() + name;
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
    // The element that imports into the native view of this Windows.
    std::string Element(const std::string& path) {
        // The element runs only where its os matches: with os64 on 64-bit Windows and without it
        // on 32-bit Windows. The attribute is therefore added only on 64-bit Windows, while Key64
        // picks the editor of the native view.
        return "<RunRegFile Src=\"" + path + "\" Key64=\"true\"" + (IsWindows64() ? " os=\"os64\"" : "") + "/>";
    }
    TempDir temp_;
};

// A script that overwrites and deletes values, makes keys and deletes a
// tree with nested keys: after the undo the tree is as before.
TEST_F(RegFileUndoTest, AnImportIsUndoneExactly) {
    const REGSAM native = IsWindows64() ? KEY_WOW64_64KEY : 0;
    // Stores REG_SZ "txt" as 8 UTF-16 bytes with the terminator, in the native view that the
    // native editor imports into.
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\App", "Kind", REG_SZ, std::string("t\0x\0t\0\0\0", 8), native);
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\App", "Gone", REG_DWORD, std::string("\2\0\0\0", 4), native);
    // Uses a name with quotes and a backslash. The script below writes it escaped, and the undo
    // must restore the value under the unescaped name.
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\App", "quote \"in\" \\name", REG_SZ, std::string("q\0\0\0", 4), native);
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\Old\\A\\A1", "v", REG_BINARY, std::string(3000, '\x33'), native);
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\Old\\B", "", REG_SZ, std::string("b\0\0\0", 4), native);
    const std::string before = Dump(HKEY_LOCAL_MACHINE, native);

    const std::string key = "[HKEY_LOCAL_MACHINE\\" + base_;
    // The script overwrites Kind as dword 7, deletes Gone with "=-", changes the escaped name, and
    // adds Bin as 24 bytes split by a line continuation. It also sets the default value with "@",
    // creates three nested keys, and deletes Old with its subkeys via "[-...]".
    const std::string path = WriteUtf16(
        "undo me.reg", "Windows Registry Editor Version 5.00\r\n\r\n" + key + "\\App]\r\n" +
                           "\"Kind\"=dword:00000007\r\n"
                           "\"Gone\"=-\r\n"
                           "\"quote \\\"in\\\" \\\\name\"=\"changed\"\r\n"
                           "\"Bin\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
                           "  16,17,18\r\n"
                           "@=\"new default\"\r\n\r\n" +
                           key + "\\Made\\Deep\\Deeper]\r\n\"v\"=\"x\"\r\n\r\n" + "[-HKEY_LOCAL_MACHINE\\" + base_ +
                           "\\Old]\r\n\r\n");
    MemoryChangeJournal journal(u"");
    // The registry editor itself makes these changes, so the journal has to hold what the script
    // touches before the editor starts; the failing-journal test below shows that ordering.
    EXPECT_EQ(Run(Element(path)), RESULT_OK);
    // The editor really changed all of it.
    DWORD type = 0;
    // Checked first, so the undo has real changes to revert.
    EXPECT_TRUE(Query(HKEY_LOCAL_MACHINE, base_ + "\\App", "Kind", native, &type, nullptr));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_FALSE(Query(HKEY_LOCAL_MACHINE, base_ + "\\App", "Gone", native, nullptr, nullptr));
    EXPECT_TRUE(Query(HKEY_LOCAL_MACHINE, base_ + "\\App", "Bin", native, nullptr, nullptr));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, base_ + "\\Made\\Deep\\Deeper", native));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_ + "\\Old", native));

    journal.Deactivate();
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, native), before);
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, native), before);
}

// The older "REGEDIT4" scripts are ANSI text; the same names are saved.
TEST_F(RegFileUndoTest, ARegedit4ScriptIsUndoneToo) {
    const REGSAM native = IsWindows64() ? KEY_WOW64_64KEY : 0;
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\Ansi", "Old", REG_SZ, std::string("o\0\0\0", 4), native);
    SetBytes(HKEY_LOCAL_MACHINE, base_ + "\\Ansi\\Sub\\Inner", "v", REG_DWORD, std::string("\1\0\0\0", 4), native);
    const std::string before = Dump(HKEY_LOCAL_MACHINE, native);
    const std::string path = temp_.Path() + "ansi.reg";
    // Writes ANSI bytes with no mark and the REGEDIT4 header; the script deletes Old, adds New,
    // and deletes Sub together with Inner.
    ASSERT_TRUE(WriteFileBytes(path, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + base_ +
                                         "\\Ansi]\r\n\"Old\"=-\r\n\"New\"=\"x\"\r\n\r\n"
                                         "[-HKEY_LOCAL_MACHINE\\" + base_ + "\\Ansi\\Sub]\r\n\r\n"));
    MemoryChangeJournal journal(u"");
    EXPECT_EQ(Run(Element(path)), RESULT_OK);
    EXPECT_TRUE(Query(HKEY_LOCAL_MACHINE, base_ + "\\Ansi", "New", native, nullptr, nullptr));
    EXPECT_FALSE(Query(HKEY_LOCAL_MACHINE, base_ + "\\Ansi", "Old", native, nullptr, nullptr));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_ + "\\Ansi\\Sub", native));
    journal.Deactivate();
    EXPECT_EQ(journal.UndoAll(), RESULT_OK);
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, native), before);
}

// A failing journal keeps the editor from starting; a file that does not
// exist saves nothing and the editor still runs as before.
TEST_F(RegFileUndoTest, AFailingJournalKeepsTheEditorFromStarting) {
    const std::string path = WriteUtf16("fail.reg", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" +
                                                        base_ + "]\r\n\"v\"=\"x\"\r\n");
    MemoryChangeJournal journal(u"");
    journal.failAppend = ERROR_DISK_FULL;
    // The failing append is reported and the editor never runs: base_ is absent even though the
    // script would have created it.
    EXPECT_EQ(Run(Element(path)), static_cast<ResultCode>(ERROR_DISK_FULL));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_, IsWindows64() ? KEY_WOW64_64KEY : 0));
    journal.failAppend = RESULT_OK;
    // With appends working again, a missing file still returns RESULT_OK while leaving
    // journal.records empty.
    EXPECT_EQ(Run(Element(temp_.Path() + "missing.reg")), RESULT_OK);
    EXPECT_TRUE(journal.records.empty());
}

}  // namespace

// The run's journal on disk: records that outlive their process, the
// recovery of a run that was interrupted (also one that was really
// killed), commit and rollback, and the pointers recovery refuses.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WaitFor.h"
#include "app/TempNames.h"
#include "app/Transaction.h"
#include "sysutil/AdminToken.h"
#include "sysutil/FileUtils.h"
#include "sysutil/Handles.h"
#include "sysutil/JournalFormat.h"
#include "sysutil/TemporaryItems.h"

namespace {

// Reinterprets the UTF-16 buffer as wchar_t, which is 16 bits on Windows; the pointer is valid
// only while `text` lives and is unchanged.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
// Keeps the low byte of each code unit, enough for the ASCII product codes and paths printed in
// failure messages.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

bool Exists(const std::u16string& path) { return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES; }

// An elevated process reads and plants pointers under HKEY_LOCAL_MACHINE, any other under
// HKEY_CURRENT_USER; the tests expect Transaction::Open to have written its pointer in that same
// root, as the check after a left-open transaction shows.
HKEY OwnRoot() { return IsAdministrator() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The pointer of `product` in the root this process writes, empty when
// there is none.
std::u16string Pointer(const std::u16string& product) {
    // KEY_WOW64_32KEY selects the 32-bit registry view, so a 64-bit and a 32-bit test build read
    // the same pointer key.
    RegKey key;
    if (RegOpenKeyExW(OwnRoot(), W(TRANSACTION_POINTER_KEY), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Receive()) !=
        ERROR_SUCCESS)
        return std::u16string();
    wchar_t buffer[1024] = {};
    // The buffer is zeroed and the size is one character short of it (2048 bytes less 2 gives
    // 2046), so the last character stays zero and the result is terminated even if the stored
    // value was not.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    // A missing key, a missing value or a value that is not REG_SZ all read as no pointer.
    if (RegQueryValueExW(key.Get(), W(product), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::u16string();
    // The string ends at the first zero character.
    return reinterpret_cast<const char16_t*>(buffer);
}

// Stores `path` as the product's pointer, whatever it names; the size counts the terminator in
// bytes, so a 10-character path writes 22 bytes. A failed ASSERT returns from this helper only.
void PlantPointer(const std::u16string& product, const std::u16string& path) {
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(OwnRoot(), W(TRANSACTION_POINTER_KEY), 0, nullptr, 0,
                                             KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Receive(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), W(product), 0, REG_SZ, reinterpret_cast<const BYTE*>(W(path)),
                                            static_cast<DWORD>((path.size() + 1) * 2)));
}

// Absent key or value are ignored, so this can be called for both roots without knowing which one
// holds a pointer.
void DropPointer(HKEY root, const std::u16string& product) {
    RegKey key;
    if (RegOpenKeyExW(root, W(TRANSACTION_POINTER_KEY), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, key.Receive()) ==
        ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), W(product));
}

// The number 7 only gives the record a numeric field to carry; the tests compare records by their
// first text.
UndoRecord Record(uint16_t kind, const std::u16string& text) {
    UndoRecord record;
    record.kind = kind;
    record.texts.push_back(text);
    record.numbers.push_back(7);
    return record;
}

// The undo seam of the tests: notes each record it is given; a record whose
// text is "fail" fails with access denied.
std::vector<std::u16string> g_undone;

// Notes each record's first text in the order the transaction hands them over; the access-denied
// code is cast to ResultCode so that Rollback can return it as its result.
ResultCode NoteUndo(const UndoRecord& record) {
    g_undone.push_back(record.Text(0));
    return record.Text(0) == u"fail" ? static_cast<ResultCode>(ERROR_ACCESS_DENIED) : RESULT_OK;
}

// Undoes UNDO_FILE_CREATED as the file area does (deleting the file, a
// missing one being no failure) and notes the order.
ResultCode DeleteCreatedFile(const UndoRecord& record) {
    // The text is noted before the kind is checked, so the recorded order also includes a record
    // of an unexpected kind.
    g_undone.push_back(record.Text(0));
    if (record.kind != UNDO_FILE_CREATED) return ERR_BAD_DATA;
    if (DeleteFileW(W(record.Text(0))) || GetLastError() == ERROR_FILE_NOT_FOUND) return RESULT_OK;
    // Only a comparison lies between the failed DeleteFileW and this call, so it still returns the
    // deletion's Win32 error.
    return GetLastError();
}

// Returns an empty vector when the file cannot be opened.
std::vector<uint8_t> ReadBytes(const std::u16string& path) {
    std::vector<uint8_t> bytes;
    UniqueHandle file(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return bytes;
    // Only the low 32 bits of the size are read, which covers the small journals these tests
    // write.
    bytes.resize(GetFileSize(file.Get(), nullptr));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    // Shrinks to what ReadFile reported, so a short or failed read gives fewer bytes, not stale
    // zeros.
    bytes.resize(read);
    return bytes;
}

// CREATE_ALWAYS truncates an existing file, which lets a test rewrite a journal with fewer bytes;
// the result is true only when every byte was written.
bool WriteBytes(const std::u16string& path, const std::vector<uint8_t>& bytes) {
    UniqueHandle file(CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Each test gets its own product code built from its test name, e.g.
// "{JournalTest-TornLastRecordIsIgnored}", so pointers and journals of different tests never meet.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("{JournalTest-") + info->name() + "}";
        // Each ASCII character of the test name is widened to one UTF-16 unit.
        product_.assign(name.begin(), name.end());
        // Removes what an earlier, aborted run of the same test may have left before this one
        // starts.
        Clean(product_);
        g_undone.clear();
        // temp_ ends with a separator: the tests append file names to it directly and expect
        // journal directories to start with it.
        ASSERT_TRUE(TemporaryDirectory(temp_));
    }
    void TearDown() override {
        // Clears the process-wide active journal, so no transaction pointer survives into the next
        // test.
        SetActiveChangeJournal(nullptr);
        // Clean notes each product again: walk a copy of the list.
        const std::vector<std::u16string> products = cleaned_;
        for (const std::u16string& product : products) Clean(product);
    }
    // Leaves no pointer of `product` behind this test (recovered with an
    // undo that does nothing, so that its journal goes too).
    void Clean(const std::u16string& product) {
        // Recovery with an undo that succeeds without doing anything removes the journal and its
        // directory but changes nothing the records name.
        uint32_t ignored = 0;
        RecoverInterruptedRun(product, ignored, [](const UndoRecord&) -> ResultCode { return RESULT_OK; });
        // Both roots are cleared, since the elevated test plants a pointer under HKEY_CURRENT_USER
        // as well.
        DropPointer(HKEY_CURRENT_USER, product);
        DropPointer(HKEY_LOCAL_MACHINE, product);
        // Remembered so that TearDown cleans every product the test used, also ones other than
        // product_.
        cleaned_.push_back(product);
    }
    // A transaction of the test's product that is left open, as a killed
    // process leaves it; its journal path.
    std::u16string LeaveOpen(const std::vector<UndoRecord>& records) {
        // The transaction is destroyed at return without Commit or Rollback, which leaves the
        // pointer and journal behind; an empty path means Open failed.
        std::unique_ptr<Transaction> transaction;
        EXPECT_EQ(RESULT_OK, Transaction::Open(product_, transaction));
        if (!transaction) return std::u16string();
        for (const UndoRecord& record : records) EXPECT_EQ(RESULT_OK, transaction->Append(record));
        return transaction->JournalPath();
    }

    std::u16string product_;
    std::u16string temp_;
    std::vector<std::u16string> cleaned_;
};

// FirstTouch answers true only the first time a key is seen, and the key is compared
// case-sensitively: "C:\A" and "C:\a" are both new.
TEST_F(TransactionTest, RecordsOutliveTheProcessAndAreUndoneFromTheLast) {
    std::u16string journal;
    std::u16string directory;
    {
        std::unique_ptr<Transaction> transaction;
        ASSERT_EQ(RESULT_OK, Transaction::Open(product_, transaction));
        EXPECT_EQ(transaction.get(), ActiveChangeJournal());
        directory = transaction->Directory();
        journal = transaction->JournalPath();
        // Directory() is temp_, a journal directory name and a trailing separator; the substring
        // drops both ends to test only the name.
        EXPECT_TRUE(IsJournalDirectoryName(directory.substr(temp_.size(), directory.size() - temp_.size() - 1)))
            << Narrow(directory);
        EXPECT_EQ(temp_, directory.substr(0, temp_.size()));
        ASSERT_EQ(RESULT_OK, transaction->Append(Record(UNDO_FILE_CREATED, u"one")));
        ASSERT_EQ(RESULT_OK, transaction->AppendAll({Record(UNDO_REGISTRY_VALUE, u"two"),
                                                     Record(UNDO_DIRECTORY_CREATED, u"three")}));
        ASSERT_EQ(3u, transaction->Records().size());
        EXPECT_EQ(u"three", transaction->Records()[2].Text(0));
        EXPECT_TRUE(transaction->FirstTouch(u"file:C:\\A"));
        EXPECT_FALSE(transaction->FirstTouch(u"file:C:\\A"));
        EXPECT_TRUE(transaction->FirstTouch(u"file:C:\\a"));
    }
    // Gone as a killed process goes: no longer active, everything left.
    EXPECT_EQ(nullptr, ActiveChangeJournal());
    EXPECT_EQ(journal, Pointer(product_));
    ASSERT_TRUE(Exists(journal));

    // Starting at 99 shows that recovery itself sets the count.
    uint32_t undone = 99;
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, NoteUndo));
    EXPECT_EQ(3u, undone);
    EXPECT_EQ((std::vector<std::u16string>{u"three", u"two", u"one"}), g_undone);
    EXPECT_EQ(u"", Pointer(product_));
    EXPECT_FALSE(Exists(directory));

    g_undone.clear();
    // A second recovery finds no pointer, undoes nothing and sets the count to 0 again.
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, NoteUndo));
    EXPECT_EQ(0u, undone);
    EXPECT_TRUE(g_undone.empty());
}

// Cutting three bytes damages only the third record: recovery undoes the two whole ones, last
// first, and still deletes the journal.
TEST_F(TransactionTest, TornLastRecordIsIgnored) {
    const std::u16string journal =
        LeaveOpen({Record(UNDO_FILE_CREATED, u"one"), Record(UNDO_FILE_CREATED, u"two"),
                   Record(UNDO_FILE_CREATED, u"three")});
    std::vector<uint8_t> bytes = ReadBytes(journal);
    ASSERT_GT(bytes.size(), 3u);
    bytes.resize(bytes.size() - 3);
    ASSERT_TRUE(WriteBytes(journal, bytes));

    uint32_t undone = 0;
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, NoteUndo));
    EXPECT_EQ((std::vector<std::u16string>{u"two", u"one"}), g_undone);
    EXPECT_FALSE(Exists(journal));
}

TEST_F(TransactionTest, CommitLeavesNothingToRecover) {
    std::unique_ptr<Transaction> transaction;
    ASSERT_EQ(RESULT_OK, Transaction::Open(product_, transaction));
    ASSERT_EQ(RESULT_OK, transaction->Append(Record(UNDO_FILE_CREATED, u"one")));
    std::u16string backup;
    // A backup path is handed out before the commit; the directory is still expected to be gone
    // afterwards.
    ASSERT_EQ(RESULT_OK, transaction->BackupPathFor(temp_ + u"some.txt", backup));
    const std::u16string directory = transaction->Directory();

    ASSERT_EQ(RESULT_OK, transaction->Commit());
    EXPECT_EQ(nullptr, ActiveChangeJournal());
    EXPECT_EQ(u"", Pointer(product_));
    EXPECT_FALSE(Exists(directory));
    // The records stay readable in memory after the commit, though the journal on disk is gone.
    EXPECT_EQ(1u, transaction->Records().size());
    // Ended: nothing more is written, and a second end does nothing.
    EXPECT_EQ(ERR_FAILED, transaction->Append(Record(UNDO_FILE_CREATED, u"late")));
    EXPECT_EQ(ERR_FAILED, transaction->Commit());
    // An ended transaction calls no undo at all, as the empty note list shows.
    EXPECT_EQ(ERR_FAILED, transaction->Rollback({}, NoteUndo));
    EXPECT_TRUE(g_undone.empty());

    uint32_t undone = 0;
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, NoteUndo));
    EXPECT_EQ(0u, undone);
    EXPECT_TRUE(g_undone.empty());
}

// Each case opens a fresh transaction of the same product; the second has its middle undo fail,
// yet "one" is still undone and the failure's code becomes the result.
TEST_F(TransactionTest, RollbackUndoesFromTheLastWithProgressAndGoesOnAfterAFailure) {
    struct Case {
        std::vector<std::u16string> texts;
        ResultCode result;
    } cases[] = {
        {{u"one", u"two", u"three"}, RESULT_OK},
        {{u"one", u"fail", u"three"}, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        g_undone.clear();
        std::unique_ptr<Transaction> transaction;
        ASSERT_EQ(RESULT_OK, Transaction::Open(product_, transaction));
        for (const std::u16string& text : c.texts)
            ASSERT_EQ(RESULT_OK, transaction->Append(Record(UNDO_FILE_CREATED, text)));
        std::u16string backup;
        ASSERT_EQ(RESULT_OK, transaction->BackupPathFor(temp_ + u"some.txt", backup));
        const std::u16string directory = transaction->Directory();

        std::vector<std::pair<uint32_t, uint32_t>> progress;
        // Progress is reported once after each record, so three records give (1,3), (2,3), (3,3),
        // whether an undo failed or not.
        EXPECT_EQ(c.result, transaction->Rollback(
                                [&](uint32_t done, uint32_t total) { progress.emplace_back(done, total); }, NoteUndo));
        // The undo order is the append order reversed.
        EXPECT_EQ((std::vector<std::u16string>(c.texts.rbegin(), c.texts.rend())), g_undone);
        EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {2, 3}, {3, 3}}), progress);
        EXPECT_EQ(nullptr, ActiveChangeJournal());
        // Cleaned up after a failure too.
        EXPECT_EQ(u"", Pointer(product_));
        EXPECT_FALSE(Exists(directory));
    }
}

// A pointer that names anything but a journal of this product is removed,
// and nothing it names is undone or deleted.
TEST_F(TransactionTest, PointerToNoJournalIsRemovedWithoutUndoing) {
    // A whole journal of this product, but in a directory of another name.
    const std::u16string elsewhere = temp_ + u"NotAJournal_" + product_.substr(1, product_.size() - 2) + u"\\";
    // Removes a leftover of an earlier run so that CreateDirectoryW does not fail on an existing
    // directory.
    DeleteDirectoryTree(elsewhere.c_str());
    ASSERT_TRUE(CreateDirectoryW(W(elsewhere), nullptr));
    std::vector<uint8_t> whole;
    // The header names this very product and one whole record follows, so only the directory name
    // sets it apart from a real journal.
    EncodeJournalHeader(product_, whole);
    EncodeUndoRecord(Record(UNDO_FILE_CREATED, u"planted"), whole);
    ASSERT_TRUE(WriteBytes(elsewhere + u"journal", whole));

    // The journal of another product, in a journal directory.
    const std::u16string other = product_ + u"-other";
    // Also registers the other product for TearDown.
    Clean(other);
    std::u16string othersJournal;
    {
        std::unique_ptr<Transaction> transaction;
        ASSERT_EQ(RESULT_OK, Transaction::Open(other, transaction));
        ASSERT_EQ(RESULT_OK, transaction->Append(Record(UNDO_FILE_CREATED, u"other's")));
        // This transaction is left open, so its pointer stays under the other product's name.
        othersJournal = transaction->JournalPath();
    }

    // A directory of the journals' name holding no journal, and one with
    // none at all.
    std::u16string garbled;
    // CreateTemporaryItem gives a fresh directory with a journal-style name; its "journal" is
    // filled with bytes that are no journal.
    ASSERT_EQ(RESULT_OK, CreateTemporaryItem(TemporaryItemKind::Directory, temp_, JournalDirectoryName, nullptr, garbled));
    ASSERT_TRUE(WriteBytes(garbled + u"journal", std::vector<uint8_t>(64, 0x5A)));
    std::u16string empty;
    ASSERT_EQ(RESULT_OK, CreateTemporaryItem(TemporaryItemKind::Directory, temp_, JournalDirectoryName, nullptr, empty));

    // Each entry is planted in turn as this product's pointer: a wrong directory name, another
    // product's journal, a journal that cannot be read, a missing file, a missing directory, a
    // relative path and an empty string.
    const std::u16string pointers[] = {
        elsewhere + u"journal",
        othersJournal,
        garbled + u"journal",
        empty + u"journal",
        temp_ + u"ZerpaneV2Journal_00000000\\journal",  // nothing there at all
        u"ZerpaneV2Journal_00000000\\journal",
        u"",
    };
    for (const std::u16string& pointer : pointers) {
        PlantPointer(product_, pointer);
        g_undone.clear();
        // Starting at 99 shows that recovery sets 0 even when it refuses the pointer.
        uint32_t undone = 99;
        EXPECT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, NoteUndo)) << Narrow(pointer);
        EXPECT_EQ(0u, undone) << Narrow(pointer);
        EXPECT_TRUE(g_undone.empty()) << Narrow(pointer);
        EXPECT_EQ(u"", Pointer(product_)) << Narrow(pointer);
    }
    // The refused pointers were removed, but nothing they named was deleted, and the other
    // product's pointer is untouched.
    EXPECT_TRUE(Exists(elsewhere + u"journal"));
    EXPECT_TRUE(Exists(garbled + u"journal"));
    EXPECT_TRUE(Exists(othersJournal));
    EXPECT_EQ(othersJournal, Pointer(other));

    uint32_t undone = 0;
    // The other product's journal is still whole: its own recovery undoes its one record.
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(other, undone, NoteUndo));
    EXPECT_EQ((std::vector<std::u16string>{u"other's"}), g_undone);
    DeleteDirectoryTree(elsewhere.c_str());
    DeleteDirectoryTree(garbled.c_str());
    DeleteDirectoryTree(empty.c_str());
}

// While an interrupted run's pointer is in place, Open refuses a second transaction and leaves
// both the pointer and the active journal as they were.
TEST_F(TransactionTest, NoSecondTransactionWhileAnInterruptedRunWaits) {
    const std::u16string journal = LeaveOpen({Record(UNDO_FILE_CREATED, u"one")});
    std::unique_ptr<Transaction> second;
    EXPECT_EQ(ERR_FAILED, Transaction::Open(product_, second));
    EXPECT_FALSE(second);
    EXPECT_EQ(nullptr, ActiveChangeJournal());
    EXPECT_EQ(journal, Pointer(product_));

    uint32_t undone = 0;
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, NoteUndo));
    ASSERT_EQ(RESULT_OK, Transaction::Open(product_, second));
    // After recovery the new transaction gets a journal path of its own.
    EXPECT_NE(journal, second->JournalPath());
    EXPECT_EQ(RESULT_OK, second->Commit());
    // An empty product code is rejected before anything is written.
    EXPECT_EQ(ERR_INVALID_PARAMETER, Transaction::Open(u"", second));
}

// While its run lives, the journal is held open for writing: a recovery
// started meanwhile reads nothing, undoes nothing and keeps the pointer.
TEST_F(TransactionTest, LivingRunIsNotRecovered) {
    // The transaction keeps its journal open for writing, so the recovery below fails with the
    // sharing violation as its result.
    std::unique_ptr<Transaction> transaction;
    ASSERT_EQ(RESULT_OK, Transaction::Open(product_, transaction));
    ASSERT_EQ(RESULT_OK, transaction->Append(Record(UNDO_FILE_CREATED, u"one")));
    uint32_t undone = 0;
    EXPECT_EQ(static_cast<ResultCode>(ERROR_SHARING_VIOLATION), RecoverInterruptedRun(product_, undone, NoteUndo));
    EXPECT_TRUE(g_undone.empty());
    EXPECT_EQ(transaction->JournalPath(), Pointer(product_));
    EXPECT_EQ(RESULT_OK, transaction->Commit());
}

// Three paths, two differing only in case and one in a subdirectory, each get a distinct backup
// path below the journal directory's Backup folder.
TEST_F(TransactionTest, BackupsOnTheJournalVolumeLieInTheJournalDirectory) {
    std::unique_ptr<Transaction> transaction;
    ASSERT_EQ(RESULT_OK, Transaction::Open(product_, transaction));
    const std::u16string inside = transaction->Directory() + u"Backup\\";
    std::vector<std::u16string> backups;
    // a.txt and A.TXT name the same file on Windows, yet they still receive different backups.
    for (const std::u16string& path : {temp_ + u"a.txt", temp_ + u"A.TXT", temp_ + u"sub\\b.dll"}) {
        std::u16string backup;
        ASSERT_EQ(RESULT_OK, transaction->BackupPathFor(path, backup));
        EXPECT_EQ(inside, backup.substr(0, inside.size())) << Narrow(backup);
        EXPECT_FALSE(Exists(backup)) << Narrow(backup);
        for (const std::u16string& before : backups) EXPECT_NE(before, backup);
        backups.push_back(backup);
        // CREATE_NEW succeeds only if the backup does not exist yet and its parent directory does,
        // which is also true for sub\b.dll.
        UniqueHandle file(CreateFileW(W(backup), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        EXPECT_TRUE(file) << Narrow(backup);
    }
    EXPECT_EQ(RESULT_OK, transaction->Commit());
    EXPECT_FALSE(Exists(inside));
}

// What the same user's run without elevation left is applied by an elevated
// recovery with that user's rights alone: a journal planted where the user
// may write changes nothing the user could not.
bool g_elevatedDuringUndo = true;
// What the thread's own token says of the Administrators during the undo.
enum class AdministratorsInToken { NoThreadToken, Enabled, DenyOnly, Absent };
// Set by NoteRights during an undo; it keeps NoThreadToken until an undo has run.
AdministratorsInToken g_administratorsDuringUndo = AdministratorsInToken::NoThreadToken;

// Reports the Administrators group in the thread's impersonation token; a thread without one gives
// NoThreadToken, because OpenThreadToken then fails.
AdministratorsInToken ThreadAdministrators() {
    UniqueHandle token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, token.Receive()))
        return AdministratorsInToken::NoThreadToken;
    DWORD size = 0;
    // The first call passes no buffer and only reports the size needed.
    GetTokenInformation(token.Get(), TokenGroups, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenGroups, buffer.data(), size, &size))
        return AdministratorsInToken::Absent;
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    SidHandle administrators;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, administrators.Receive()))
        return AdministratorsInToken::Absent;
    const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        if (!EqualSid(groups->Groups[i].Sid, administrators.Get())) continue;
        const DWORD attributes = groups->Groups[i].Attributes;
        // A deny-only membership, or one that is present but not enabled, cannot grant
        // administrator access, so both count as DenyOnly.
        if (attributes & SE_GROUP_USE_FOR_DENY_ONLY) return AdministratorsInToken::DenyOnly;
        return (attributes & SE_GROUP_ENABLED) ? AdministratorsInToken::Enabled : AdministratorsInToken::DenyOnly;
    }
    return AdministratorsInToken::Absent;
}

// Samples the rights while the undo is running, then notes the record as NoteUndo does.
ResultCode NoteRights(const UndoRecord& record) {
    g_elevatedDuringUndo = IsAdministrator();
    g_administratorsDuringUndo = ThreadAdministrators();
    return NoteUndo(record);
}

// Moves an open journal's pointer from HKEY_LOCAL_MACHINE to HKEY_CURRENT_USER, as an unelevated
// run of the same user would have left it; the undo must then run impersonated with Administrators
// deny-only, and the process's own rights come back once it ends.
TEST_F(TransactionTest, UsersJournalIsAppliedWithoutTheAdministratorsRights) {
    if (!IsAdministrator()) GTEST_SKIP() << "not elevated";
    const std::u16string journal = LeaveOpen({Record(UNDO_FILE_CREATED, u"one")});
    ASSERT_FALSE(journal.empty());
    // LeaveOpen wrote the pointer under HKEY_LOCAL_MACHINE, because this test runs only when
    // elevated.
    DropPointer(HKEY_LOCAL_MACHINE, product_);
    {
        RegKey key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, W(TRANSACTION_POINTER_KEY), 0, nullptr, 0,
                                                 KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Receive(), nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), W(product_), 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(W(journal)),
                                                static_cast<DWORD>((journal.size() + 1) * 2)));
    }
    uint32_t undone = 0;
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, NoteRights));
    EXPECT_EQ((std::vector<std::u16string>{u"one"}), g_undone);
    EXPECT_EQ(AdministratorsInToken::DenyOnly, g_administratorsDuringUndo);
    EXPECT_FALSE(g_elevatedDuringUndo);
    EXPECT_TRUE(IsAdministrator());
    // The impersonation ends with the recovery: the thread has no token of its own again.
    EXPECT_EQ(AdministratorsInToken::NoThreadToken, ThreadAdministrators());
    EXPECT_FALSE(Exists(journal));
    RegKey key;
    // If the key cannot be opened, the pointer is gone anyway.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, W(TRANSACTION_POINTER_KEY), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      key.Receive()) == ERROR_SUCCESS) {
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key.Get(), W(product_), nullptr, nullptr, nullptr, nullptr));
    }
}

// The backup directories a run made on other volumes are listed beside its
// journal and go with it; what the list names that is no backup directory
// stays where it is.
TEST_F(TransactionTest, ListedBackupDirectoriesGoWithTheJournal) {
    // `backups` has the backup directories' name and holds a file; `stranger` only looks like a
    // journal directory.
    std::u16string backups, stranger;
    ASSERT_EQ(RESULT_OK, CreateTemporaryItem(TemporaryItemKind::Directory, temp_, BackupDirectoryName, nullptr, backups));
    ASSERT_TRUE(WriteBytes(backups + u"1", {1, 2, 3}));
    ASSERT_EQ(RESULT_OK, CreateTemporaryItem(TemporaryItemKind::Directory, temp_, JournalDirectoryName, nullptr, stranger));
    const std::u16string journal = LeaveOpen({Record(UNDO_FILE_SAVED, u"one")});
    std::u16string directory;
    // Gives the directory holding the journal, beside which the list of backup directories is
    // written.
    ASSERT_TRUE(ParseJournalPointer(journal, directory));
    std::vector<uint8_t> list;
    EncodeBackupListEntry(backups, list);
    EncodeBackupListEntry(stranger, list);
    // A relative parent entry is listed too; recovery must not remove what it names.
    EncodeBackupListEntry(u"..\\", list);
    ASSERT_TRUE(WriteBytes(directory + u"backups", list));

    uint32_t undone = 0;
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, NoteUndo));
    EXPECT_EQ(1u, undone);
    EXPECT_FALSE(Exists(backups));
    EXPECT_TRUE(Exists(stranger));
    EXPECT_FALSE(Exists(directory));
    DeleteDirectoryTree(stranger.c_str());
}

// The probe program is expected beside the test executable; the substring keeps the trailing
// separator.
std::u16string ProbePath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::u16string path = reinterpret_cast<const char16_t*>(self);
    return path.substr(0, path.find_last_of(u"\\/") + 1) + u"zs_transaction_probe.exe";
}

// A real kill: a process opens the transaction, creates files each after
// its record and is terminated while it waits; the recovery deletes them
// from the last to the first and leaves nothing of the journal.
TEST_F(TransactionTest, KilledRunIsRolledBackAtTheNextStart) {
    const std::u16string probe = ProbePath();
    ASSERT_TRUE(Exists(probe)) << "build zs_transaction_probe";
    std::u16string work;
    // A fresh directory with a journal-style name holds the probe's files and its ready mark.
    ASSERT_EQ(RESULT_OK, CreateTemporaryItem(TemporaryItemKind::Directory, temp_, JournalDirectoryName, nullptr, work));
    // Not a journal directory itself: only its name is borrowed.
    const std::u16string files = work + u"files\\";
    ASSERT_TRUE(CreateDirectoryW(W(files), nullptr));
    const std::u16string ready = work + u"ready";

    // `files` already ends with a separator, so one more backslash is added before the closing
    // quote: the two backslashes parse as one and the quote still ends the argument.
    std::u16string command = u"\"" + probe + u"\" \"" + product_ + u"\" \"" + files + u"\\\" \"" + ready + u"\" 3";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessW(nullptr, const_cast<wchar_t*>(W(command)), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info));
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    // Waits until the probe has made its three files and its mark, or until it ends early; its
    // exit code is printed only in the second case.
    const bool readied = WaitFor(
        [&] { return Exists(ready) || WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0; }, ScaledWait(120000));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.Get(), &code);
    ASSERT_TRUE(readied && Exists(ready)) << "the probe ended with " << code;
    // The probe is terminated while it still holds its journal, then waited for until it is gone,
    // so its handle is closed; otherwise recovery would fail with the sharing violation shown
    // earlier.
    ASSERT_TRUE(TerminateProcess(process.Get(), 1));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.Get(), EndedProcessWait()));

    const std::vector<std::u16string> made = {files + u"file1.txt", files + u"file2.txt", files + u"file3.txt"};
    for (const std::u16string& file : made) ASSERT_TRUE(Exists(file)) << Narrow(file);
    const std::u16string journal = Pointer(product_);
    ASSERT_FALSE(journal.empty());

    uint32_t undone = 0;
    // This undo really deletes each created file, so the files' absence afterwards shows what the
    // recovery did.
    ASSERT_EQ(RESULT_OK, RecoverInterruptedRun(product_, undone, DeleteCreatedFile));
    EXPECT_EQ(3u, undone);
    EXPECT_EQ((std::vector<std::u16string>(made.rbegin(), made.rend())), g_undone);
    for (const std::u16string& file : made) EXPECT_FALSE(Exists(file)) << Narrow(file);
    EXPECT_EQ(u"", Pointer(product_));
    EXPECT_FALSE(Exists(journal));
    std::u16string directory;
    ASSERT_TRUE(ParseJournalPointer(journal, directory));
    EXPECT_FALSE(Exists(directory));
    // The work directory is not a journal directory, so recovery leaves it and the test removes it
    // itself.
    DeleteDirectoryTree(work.c_str());
}

}  // namespace

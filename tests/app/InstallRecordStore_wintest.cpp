// The install record against the real registry and files of the Wine
// prefix: kept in parts, built with the files measured, compared with the
// machine, and the clean-ups of an upgrade and an uninstall.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "app/InstallRecordStore.h"
#include "package/Sha256.h"
#include "sysutil/AdminToken.h"

namespace {

// Copies each char16_t code unit into a wchar_t; both are 16 bits on Windows, so the text is
// unchanged.
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

std::u16string Number(unsigned long value) { return U16(std::to_string(value)); }

// True for a file or a directory alike.
bool Exists(const std::u16string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A failed ASSERT here returns only from this helper; the test itself goes on.
void Write(const std::u16string& path, const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(U8(path), bytes)) << U8(path); }

void MakeDir(const std::u16string& path) { ASSERT_TRUE(CreateDirectoryW(Wide(path).c_str(), nullptr)) << U8(path); }

// File and directory records need no numbers, so numbers defaults to empty.
UndoRecord Record(UndoKind kind, std::vector<std::u16string> texts, std::vector<uint64_t> numbers = {}) {
    UndoRecord record;
    record.kind = kind;
    record.texts = std::move(texts);
    record.numbers = std::move(numbers);
    return record;
}

bool Contains(const std::vector<std::u16string>& lines, const std::u16string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class InstallRecordStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and tick count make the product code and key differ between runs, so a
        // leftover from an earlier run cannot be mistaken for this one's.
        const std::u16string unique = Number(GetCurrentProcessId()) + u"_" + Number(GetTickCount());
        productCode = u"{ZsTest-InstallRecord-" + unique + u"}";
        testKey = u"Software\\ZsTest_InstallRecord_" + unique;
        base = dir.WidePath();
        // Drops the trailing backslash, so paths can be joined as base + u"\\name".
        base.pop_back();
    }
    void TearDown() override {
        // Runs even when a test fails. Deleting a record that is absent still returns RESULT_OK,
        // as the first test shows at its end.
        DeleteInstallRecord(productCode, RUN_SCOPE_MACHINE);
        SHDeleteKeyW(HKEY_CURRENT_USER, Wide(testKey).c_str());
    }

    // A run that created `directories` (outermost first) and `files`.
    std::vector<UndoRecord> RunOf(const std::vector<std::u16string>& directories, const std::vector<std::u16string>& files) {
        std::vector<UndoRecord> run;
        for (const std::u16string& d : directories) run.push_back(Record(UNDO_DIRECTORY_CREATED, {d}));
        for (const std::u16string& f : files) run.push_back(Record(UNDO_FILE_CREATED, {f}));
        return run;
    }

    TempDir dir;
    std::u16string base;  // the test's directory, without a trailing backslash
    std::u16string productCode;
    std::u16string testKey;
};

TEST_F(InstallRecordStoreTest, LargeRecordIsKeptInPartsAndReadBackWhole) {
    InstallRecord none;
    EXPECT_EQ(ERR_NOT_FOUND, ReadInstallRecord(productCode, RUN_SCOPE_MACHINE, none));

    // Some 1.5 MB of encoding: several parts.
    InstallRecord large;
    large.version = FileVersion{3, 1, 4, 1};
    large.installDir = u"C:\\Program Files\\Vendor\\Product";
    // 6000 entries with long paths make the encoding large. Each hash has one byte set to i at
    // position i % kInstallRecordHashSize, so the entries differ.
    for (unsigned i = 0; i < 6000; ++i) {
        InstallRecordFile file;
        file.path = large.installDir + u"\\data\\some rather long directory name\\file number " + Number(i) + u".bin";
        file.size = i;
        file.sha256[i % kInstallRecordHashSize] = static_cast<uint8_t>(i);
        large.files.push_back(file);
    }
    large.directories = {large.installDir};
    std::vector<uint8_t> encoded;
    EncodeInstallRecord(large, encoded);
    // Rounds up: an encoding of 2.5 parts' worth of bytes needs 3 parts.
    const DWORD expectedParts = static_cast<DWORD>((encoded.size() + kInstallRecordPartBytes - 1) / kInstallRecordPartBytes);
    // The size must take more than two parts; otherwise splitting and rejoining would not be
    // tested.
    ASSERT_GT(expectedParts, 2u);

    ASSERT_EQ(RESULT_OK, WriteInstallRecord(productCode, RUN_SCOPE_MACHINE, large));
    // The test expects a machine-scope record under HKEY_LOCAL_MACHINE for an administrator and
    // under HKEY_CURRENT_USER otherwise.
    const HKEY root = IsAdministrator() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring keyPath = Wide(InstallRecordKeyPath(productCode));
    DWORD parts = 0, size = sizeof parts;
    ASSERT_EQ(ERROR_SUCCESS, SHGetValueW(root, keyPath.c_str(), L"Parts", nullptr, &parts, &size));
    EXPECT_EQ(expectedParts, parts);

    InstallRecord read;
    ASSERT_EQ(RESULT_OK, ReadInstallRecord(productCode, RUN_SCOPE_MACHINE, read));
    std::vector<uint8_t> again;
    EncodeInstallRecord(read, again);
    // Re-encoding what was read and comparing the bytes checks every field at once, including the
    // order of entries.
    EXPECT_EQ(encoded, again);

    // A shorter record takes the place of the longer one, with its parts.
    InstallRecord small;
    small.installDir = u"C:\\Small";
    ASSERT_EQ(RESULT_OK, WriteInstallRecord(productCode, RUN_SCOPE_MACHINE, small));
    size = 0;
    // Record1 is gone once the small record is written, so the longer record's extra parts were
    // removed and were not left beside it.
    EXPECT_NE(ERROR_SUCCESS, SHGetValueW(root, keyPath.c_str(), L"Record1", nullptr, nullptr, &size));
    ASSERT_EQ(RESULT_OK, ReadInstallRecord(productCode, RUN_SCOPE_MACHINE, read));
    EXPECT_EQ(u"C:\\Small", read.installDir);
    EXPECT_TRUE(read.files.empty());

    // A damaged part is refused and leaves the caller's record alone.
    const BYTE junk[4] = {1, 2, 3, 4};
    ASSERT_EQ(ERROR_SUCCESS, SHSetValueW(root, keyPath.c_str(), L"Record0", REG_BINARY, junk, sizeof junk));
    // Four junk bytes where the first part should be make the decoding fail.
    EXPECT_EQ(ERR_BAD_DATA, ReadInstallRecord(productCode, RUN_SCOPE_MACHINE, read));
    // The failed read must leave the caller's earlier value in place, not a half-filled record.
    EXPECT_EQ(u"C:\\Small", read.installDir);

    ASSERT_EQ(RESULT_OK, DeleteInstallRecord(productCode, RUN_SCOPE_MACHINE));
    EXPECT_EQ(ERR_NOT_FOUND, ReadInstallRecord(productCode, RUN_SCOPE_MACHINE, read));
    // A second delete finds nothing and still succeeds.
    EXPECT_EQ(RESULT_OK, DeleteInstallRecord(productCode, RUN_SCOPE_MACHINE));
}

TEST_F(InstallRecordStoreTest, VerifyReportsWhatDiffersAndNothingElse) {
    const std::u16string app = base + u"\\App";
    MakeDir(app);
    MakeDir(app + u"\\bin");
    const std::u16string a = app + u"\\a.exe", b = app + u"\\bin\\b.dll", c = app + u"\\c.txt";
    Write(a, "program");
    Write(b, "library");
    // 300000 bytes make the file's hash cover more than one read.
    const std::string big(300000, 'x');  // more than one piece of the reading
    Write(c, big);
    std::vector<UndoRecord> run = RunOf({app}, {a, b, c});
    // Four bytes are the UTF-16 "x" plus its terminating null.
    ASSERT_EQ(ERROR_SUCCESS, SHSetValueW(HKEY_CURRENT_USER, Wide(testKey).c_str(), L"Path", REG_SZ, L"x", 4));
    run.push_back(Record(UNDO_REGISTRY_VALUE, {testKey, u"Path"}, {UNDO_ROOT_CURRENT_USER, 0, 0, REG_SZ}));

    InstallRecord record;
    // A null previous record means a first install; sizes and SHA-256 hashes are measured from the
    // files now on disk.
    ASSERT_EQ(RESULT_OK, BuildInstallRecordOfRun(run, nullptr, FileVersion{1, 0, 0, 0}, app, record));
    ASSERT_EQ(3u, record.files.size());
    const auto bigEntry = std::find_if(record.files.begin(), record.files.end(),
                                       [&](const InstallRecordFile& f) { return f.path == c; });
    ASSERT_NE(record.files.end(), bigEntry);
    uint8_t digest[SHA256_DIGEST_SIZE];
    ASSERT_TRUE(ComputeSha256(big.data(), big.size(), digest));
    EXPECT_EQ(big.size(), bigEntry->size);
    EXPECT_EQ(0, std::memcmp(digest, bigEntry->sha256, SHA256_DIGEST_SIZE));
    // bin is listed although the run named only app as a created directory.
    EXPECT_EQ((std::vector<std::u16string>{app, app + u"\\bin"}), record.directories);

    std::vector<std::u16string> differences;
    EXPECT_EQ(0u, VerifyInstallRecord(record, differences));
    EXPECT_TRUE(differences.empty());

    ASSERT_TRUE(DeleteFileW(Wide(a).c_str()));
    // The size stays the same, so only the hash can show the change.
    Write(b, "LIBRARY");  // the same size, other bytes
    EXPECT_EQ(2u, VerifyInstallRecord(record, differences));
    // The differences follow the record's file order, a before b.
    EXPECT_EQ((std::vector<std::u16string>{u"Missing: " + a, u"Changed: " + b}), differences);

    differences.clear();
    ASSERT_EQ(ERROR_SUCCESS, SHDeleteValueW(HKEY_CURRENT_USER, Wide(testKey).c_str(), L"Path"));
    // The count covers all three differences: the two file differences still present and the
    // deleted registry value. Contains is used because the order of the lines is not checked here.
    EXPECT_EQ(3u, VerifyInstallRecord(record, differences));
    EXPECT_TRUE(Contains(differences, u"Missing registry value: HKEY_CURRENT_USER\\" + testKey + u"\\Path"));
}

TEST_F(InstallRecordStoreTest, UpgradeRemovesWhatWasDroppedUnlessChangedOrHoldingUserFiles) {
    const std::u16string app = base + u"\\App";
    const std::u16string old = app + u"\\old", gone = app + u"\\gone", keep = app + u"\\keep";
    // data is empty and is expected to stay in v2's directories, so the upgrade must not remove
    // it.
    const std::u16string data = app + u"\\data";  // empty, made by both versions
    for (const std::u16string& d : {app, old, gone, keep, data}) MakeDir(d);
    const std::u16string exe = app + u"\\app.exe", x = old + u"\\x.dll", y = old + u"\\y.dll", w = gone + u"\\w.dll",
                         z = keep + u"\\z.dll";
    for (const std::u16string& f : {exe, x, y, w, z}) Write(f, "version 1 of " + U8(f));
    ASSERT_EQ(ERROR_SUCCESS, SHSetValueW(HKEY_CURRENT_USER, Wide(testKey).c_str(), L"Old", REG_SZ, L"x", 4));
    std::vector<UndoRecord> run1 = RunOf({app}, {exe, x, y, w, z});
    run1.push_back(Record(UNDO_REGISTRY_VALUE, {testKey, u"Old"}, {UNDO_ROOT_CURRENT_USER, 0, 0, REG_SZ}));
    // Two keys version 1 created, each with a value; a program adds a value
    // of its own to the second.
    const std::u16string plugins = testKey + u"\\Plugins", settings = testKey + u"\\Settings";
    for (const std::u16string& key : {plugins, settings}) {
        ASSERT_EQ(ERROR_SUCCESS, SHSetValueW(HKEY_CURRENT_USER, Wide(key).c_str(), L"V1", REG_SZ, L"x", 4));
        // Each key is recorded as created by the run, and its V1 value as written by it.
        run1.push_back(Record(UNDO_REGISTRY_KEY_CREATED, {key}, {UNDO_ROOT_CURRENT_USER, 0}));
        run1.push_back(Record(UNDO_REGISTRY_VALUE, {key, u"V1"}, {UNDO_ROOT_CURRENT_USER, 0, 0, REG_SZ}));
    }
    InstallRecord v1;
    ASSERT_EQ(RESULT_OK, BuildInstallRecordOfRun(run1, nullptr, FileVersion{1, 0, 0, 0}, app, v1));

    // Version 2 writes only the program; meanwhile the user changed y.dll
    // and put a file of their own in keep.
    Write(exe, "version 2");
    Write(y, "changed by the user");
    Write(keep + u"\\user.txt", "mine");
    ASSERT_EQ(ERROR_SUCCESS, SHSetValueW(HKEY_CURRENT_USER, Wide(settings).c_str(), L"User", REG_SZ, L"x", 4));
    InstallRecord v2;
    // v2 is built from a run that only saved the program file, with v1 as the previous record. Its
    // file list and directories come out smaller than v1's, which is what RemoveDroppedItems acts
    // on.
    ASSERT_EQ(RESULT_OK, BuildInstallRecordOfRun({Record(UNDO_FILE_SAVED, {exe, u"backup"})}, &v1,
                                                 FileVersion{2, 0, 0, 0}, app, v2));
    EXPECT_EQ((std::vector<std::u16string>{app, data}), v2.directories);

    std::vector<std::u16string> decisions;
    // Removes what v1 holds and v2 does not. Each item that is kept gets a line in decisions with
    // the reason.
    ASSERT_EQ(RESULT_OK, RemoveDroppedItems(v1, v2, &decisions));
    EXPECT_TRUE(Exists(exe));
    // x.dll is unchanged since v1 measured it, so it goes. y.dll no longer matches its hash, so it
    // stays.
    EXPECT_FALSE(Exists(x));
    EXPECT_TRUE(Exists(y));
    EXPECT_TRUE(Contains(decisions, u"Kept " + y + u": changed since it was installed"));
    EXPECT_FALSE(Exists(w));
    // gone is empty once w.dll is deleted, so it is removed too. keep still holds user.txt, so it
    // stays.
    EXPECT_FALSE(Exists(gone));
    EXPECT_FALSE(Exists(z));
    EXPECT_TRUE(Exists(keep + u"\\user.txt"));
    EXPECT_TRUE(Contains(decisions, u"Kept directory " + keep + u": not empty"));
    // old stays because the kept y.dll is still inside it.
    EXPECT_TRUE(Exists(old));
    EXPECT_TRUE(Exists(data));
    DWORD size = 0;
    EXPECT_NE(ERROR_SUCCESS, SHGetValueW(HKEY_CURRENT_USER, Wide(testKey).c_str(), L"Old", nullptr, nullptr, &size));
    HKEY key = nullptr;
    // Plugins held only the value the run wrote, so the whole key goes. Settings loses V1 but
    // keeps the user's value, and so it stays.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, Wide(plugins).c_str(), 0, KEY_READ, &key));
    EXPECT_NE(ERROR_SUCCESS, SHGetValueW(HKEY_CURRENT_USER, Wide(settings).c_str(), L"V1", nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, SHGetValueW(HKEY_CURRENT_USER, Wide(settings).c_str(), L"User", nullptr, nullptr, &size));
    EXPECT_TRUE(Contains(decisions, u"Kept registry key HKEY_CURRENT_USER\\" + settings + u": not empty"));

    // What the new record holds is still as installed.
    std::vector<std::u16string> differences;
    // v2 lists only the items the upgrade left alone, so it still matches the machine.
    EXPECT_EQ(0u, VerifyInstallRecord(v2, differences));
}

TEST_F(InstallRecordStoreTest, UninstallRemovesTheRecordedItemsAndLeavesTheUsersAlone) {
    const std::u16string app = base + u"\\App";
    const std::u16string sub = app + u"\\sub", sub2 = app + u"\\sub2";
    for (const std::u16string& d : {app, sub, sub2}) MakeDir(d);
    const std::u16string f1 = sub + u"\\f1.dll", f2 = sub + u"\\f2.dll", f3 = sub2 + u"\\f3.dll";
    for (const std::u16string& f : {f1, f2, f3}) Write(f, U8(f));
    const std::u16string created = testKey + u"\\Created";
    // SHSetValueW creates Created and its subkey Deep. The record lists only Created, yet 505
    // expects Created gone with its subkey.
    ASSERT_EQ(ERROR_SUCCESS, SHSetValueW(HKEY_CURRENT_USER, Wide(created + u"\\Deep").c_str(), L"V", REG_SZ, L"x", 4));
    ASSERT_EQ(ERROR_SUCCESS, SHSetValueW(HKEY_CURRENT_USER, Wide(testKey).c_str(), L"Path", REG_SZ, L"x", 4));
    // Users is not in the run, so the uninstall must leave it.
    ASSERT_EQ(ERROR_SUCCESS, SHSetValueW(HKEY_CURRENT_USER, Wide(testKey).c_str(), L"Users", REG_SZ, L"x", 4));
    std::vector<UndoRecord> run = RunOf({app}, {f1, f2, f3});
    run.push_back(Record(UNDO_REGISTRY_VALUE, {testKey, u"Path"}, {UNDO_ROOT_CURRENT_USER, 0, 0, REG_SZ}));
    run.push_back(Record(UNDO_REGISTRY_KEY_CREATED, {created}, {UNDO_ROOT_CURRENT_USER, 0}));
    InstallRecord record;
    ASSERT_EQ(RESULT_OK, BuildInstallRecordOfRun(run, nullptr, FileVersion{1, 0, 0, 0}, app, record));

    // The file is written after the record was built, so it counts as the user's.
    const std::u16string user = sub + u"\\user.txt";
    Write(user, "mine");
    std::vector<std::u16string> decisions;
    ASSERT_EQ(RESULT_OK, RemoveRecordedItems(record, &decisions));
    for (const std::u16string& f : {f1, f2, f3}) EXPECT_FALSE(Exists(f)) << U8(f);
    // sub2 is empty once f3.dll is deleted, so it goes. sub keeps user.txt, and app keeps sub.
    EXPECT_FALSE(Exists(sub2));
    EXPECT_TRUE(Exists(user));
    EXPECT_TRUE(Contains(decisions, u"Kept directory " + sub + u": not empty"));
    EXPECT_TRUE(Contains(decisions, u"Kept directory " + app + u": not empty"));
    DWORD size = 0;
    EXPECT_NE(ERROR_SUCCESS, SHGetValueW(HKEY_CURRENT_USER, Wide(testKey).c_str(), L"Path", nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, SHGetValueW(HKEY_CURRENT_USER, Wide(testKey).c_str(), L"Users", nullptr, nullptr, &size));
    HKEY key = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, Wide(created).c_str(), 0, KEY_READ, &key));

    // A second run finds nothing more to do.
    decisions.clear();
    // Everything recorded is already gone or kept, so the second pass still succeeds and the
    // user's file survives.
    ASSERT_EQ(RESULT_OK, RemoveRecordedItems(record, &decisions));
    EXPECT_TRUE(Exists(user));
}

}  // namespace

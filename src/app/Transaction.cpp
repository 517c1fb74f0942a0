// The run's journal on disk: opening it with its pointer, writing records
// ahead of the changes, backup places, commit, rollback and the recovery of
// a run that was interrupted.
#include "app/Transaction.h"

#include <string>

#include "app/TempNames.h"
#include "appcore/LogFile.h"
#include "sysutil/AdminToken.h"
#include "sysutil/FileUtils.h"
#include "sysutil/JournalFormat.h"
#include "sysutil/WriteDigests.h"
#include "sysutil/TemporaryItems.h"

namespace {

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The pointer is always in the 32-bit view: a 64-bit process of the same
// product must find what a 32-bit one left, and the other way round.
constexpr REGSAM kPointerView = KEY_WOW64_32KEY;

// A journal larger than this is not read into memory: no run writes one.
constexpr uint64_t kMaxJournalBytes = 1ull << 30;

ResultCode LastErrorOr(ResultCode fallback) {
    const DWORD error = GetLastError();
    return error ? error : fallback;
}

std::u16string Number(uint64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string ResultTextOf(ResultCode code) { return ResultText(code, SystemMessageText(code)); }

// The root the pointer of a run of `scope` goes to.
HKEY PointerRoot(InstallScope scope) { return scope == RUN_SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// The journal file's path that the pointer of `productCode` under `root`
// holds. 0, ERROR_FILE_NOT_FOUND when there is none, or the registry's
// error.
ResultCode ReadPointer(HKEY root, const std::u16string& productCode, std::u16string& path) {
    RegKey key;
    LONG rc = RegOpenKeyExW(root, W(TRANSACTION_POINTER_KEY), 0, KEY_QUERY_VALUE | kPointerView, key.Receive());
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    DWORD type = 0;
    DWORD size = 0;
    rc = RegQueryValueExW(key.Get(), W(productCode), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    if (type != REG_SZ || size % 2 != 0 || size > 65536) {
        // Not what a transaction writes: an empty path, which no check
        // accepts.
        path.clear();
        return RESULT_OK;
    }
    std::u16string text(size / 2, u'\0');
    rc = RegQueryValueExW(key.Get(), W(productCode), nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    text.resize(size / 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    path = text;
    return RESULT_OK;
}

// Writes the pointer and flushes the key to the disk.
ResultCode WritePointer(HKEY root, const std::u16string& productCode, const std::u16string& path) {
    RegKey key;
    LONG rc = RegCreateKeyExW(root, W(TRANSACTION_POINTER_KEY), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | KEY_QUERY_VALUE | kPointerView, nullptr, key.Receive(), nullptr);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    rc = RegSetValueExW(key.Get(), W(productCode), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                        static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    rc = RegFlushKey(key.Get());
    return static_cast<ResultCode>(rc);
}

// Removes the pointer and flushes the key. 0 also when it is gone already.
ResultCode RemovePointer(HKEY root, const std::u16string& productCode) {
    RegKey key;
    LONG rc = RegOpenKeyExW(root, W(TRANSACTION_POINTER_KEY), 0, KEY_SET_VALUE | kPointerView, key.Receive());
    if (rc == ERROR_FILE_NOT_FOUND) return RESULT_OK;
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    rc = RegDeleteValueW(key.Get(), W(productCode));
    if (rc == ERROR_FILE_NOT_FOUND) return RESULT_OK;
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    return static_cast<ResultCode>(RegFlushKey(key.Get()));
}

// The directory `path` lies in, with its trailing backslash; empty when it
// has none.
std::u16string ParentOf(const std::u16string& path) {
    std::u16string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == u'\\') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : trimmed.substr(0, slash + 1);
}

// The root of the volume `path` lies on ("C:\", "\\server\share\", a
// mounted folder). A path that does not exist yet is asked about through
// the nearest directory above it that does (some systems answer only for
// existing paths). 0 or the system's error.
ResultCode VolumeOf(const std::u16string& path, std::u16string& volume) {
    std::u16string asked = path;
    for (;;) {
        wchar_t buffer[MAX_PATH + 1] = {};
        if (GetVolumePathNameW(W(asked), buffer, MAX_PATH + 1)) {
            volume.assign(reinterpret_cast<const char16_t*>(buffer));
            if (volume.empty() || volume.back() != u'\\') volume.push_back(u'\\');
            return RESULT_OK;
        }
        const ResultCode rc = LastErrorOr(ERR_FAILED);
        asked = ParentOf(asked);
        if (asked.empty()) return rc;
    }
}

// `text` in upper case, for comparing volume roots.
std::u16string Folded(std::u16string text) {
    if (!text.empty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(&text[0]), static_cast<DWORD>(text.size()));
    return text;
}

// Writes all of `bytes` at `offset` and flushes them. 0 or the system's
// error.
ResultCode WriteFlushed(HANDLE file, uint64_t offset, const std::vector<uint8_t>& bytes) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at))
        return LastErrorOr(ERR_FAILED);
    if (written != bytes.size()) return ERROR_HANDLE_DISK_FULL;
    if (!FlushFileBuffers(file)) return LastErrorOr(ERR_FAILED);
    return RESULT_OK;
}

// Cuts the file back to `size` bytes, so that a failed write leaves no
// tail. The decoder would stop at a torn record anyway; this is tidiness.
void CutBack(HANDLE file, uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file)) FlushFileBuffers(file);
}

// Reads the whole file `path`, never following a link at its name. Only
// read sharing is granted: while the run that writes the journal lives,
// it holds the file open for writing and the open fails with a sharing
// violation, so that a living run is never rolled back under its feet.
ResultCode ReadWholeFile(const std::u16string& path, std::vector<uint8_t>& bytes) {
    UniqueHandle file(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return LastErrorOr(ERR_FAILED);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) return LastErrorOr(ERR_FAILED);
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxJournalBytes) return ERR_BAD_DATA;
    bytes.assign(static_cast<size_t>(size.QuadPart), 0);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr))
            return LastErrorOr(ERR_FAILED);
        if (read == 0) break;
        done += read;
    }
    bytes.resize(done);
    return RESULT_OK;
}

bool IsMissing(ResultCode rc) { return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND; }

// Whether `directory` (with its backslash) is a real directory, not a link
// to one: nothing is read from or removed through a link.
bool IsPlainDirectory(const std::u16string& directory) {
    const DWORD attributes = GetFileAttributesW(W(directory));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes the backup directories the journal directory lists (those that
// follow the backup directories' rule), then the journal directory itself
// with its own backups. What cannot go now is left to DeleteDirectoryTree's
// deferral; it is litter in protected directories, not a run to undo.
void RemoveJournalFiles(const std::u16string& directory) {
    std::vector<uint8_t> list;
    if (ReadWholeFile(directory + JOURNAL_BACKUP_LIST_NAME, list) == RESULT_OK) {
        for (const std::u16string& backup : DecodeBackupList(list.data(), list.size())) {
            if (IsBackupDirectoryPath(backup) && IsPlainDirectory(backup)) DeleteDirectoryTree(backup.c_str());
        }
    }
    if (IsPlainDirectory(directory)) DeleteDirectoryTree(directory.c_str());
}

// Applies `records` from the last to the first, logging each undo that
// fails. A failing undo does not stop the others: every change that can be
// put back is. Returns the first failure; `undone` and `failed` count.
ResultCode ApplyBackwards(const std::vector<UndoRecord>& records, UndoFunction undo,
                          const std::function<void(uint32_t, uint32_t)>& progress, uint32_t& undone,
                          uint32_t& failed) {
    ResultCode first = RESULT_OK;
    const uint32_t total = static_cast<uint32_t>(records.size());
    uint32_t done = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const ResultCode rc = undo(*it);
        if (rc == RESULT_OK) {
            ++undone;
        } else {
            ++failed;
            if (first == RESULT_OK) first = rc;
            LogText(u"Could not undo: " + UndoKindName(it->kind) + u" " + it->Text(0) + u": " + ResultTextOf(rc));
        }
        ++done;
        if (progress) progress(done, total);
    }
    return first;
}

// While it lives, the calling thread acts with the process's user's rights
// less the Administrators' (deny-only) and less every privilege: the
// journal of a run without elevation was written where its user may write,
// so it is applied with no more than that user's rights, or planting one
// would change the machine through the elevated process.
class WithoutAdministratorRights {
public:
    WithoutAdministratorRights() = default;
    WithoutAdministratorRights(const WithoutAdministratorRights&) = delete;
    WithoutAdministratorRights& operator=(const WithoutAdministratorRights&) = delete;
    ~WithoutAdministratorRights() {
        if (impersonating_) RevertToSelf();
    }
    // 0 or the system's error; the thread keeps its rights on failure.
    ResultCode Begin() {
        UniqueHandle process;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_IMPERSONATE,
                              process.Receive()))
            return LastErrorOr(ERR_FAILED);
        SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
        SidHandle administrators;
        if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                      0, 0, 0, administrators.Receive()))
            return LastErrorOr(ERR_FAILED);
        SID_AND_ATTRIBUTES denied = {administrators.Get(), 0};
        UniqueHandle limited;
        if (!CreateRestrictedToken(process.Get(), DISABLE_MAX_PRIVILEGE, 1, &denied, 0, nullptr, 0, nullptr,
                                   limited.Receive()))
            return LastErrorOr(ERR_FAILED);
        UniqueHandle impersonation;
        if (!DuplicateTokenEx(limited.Get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation,
                              TokenImpersonation, impersonation.Receive()))
            return LastErrorOr(ERR_FAILED);
        if (!SetThreadToken(nullptr, impersonation.Get())) return LastErrorOr(ERR_FAILED);
        impersonating_ = true;
        return RESULT_OK;
    }

private:
    bool impersonating_ = false;
};

// The recovery of the pointer of `productCode` under `root`.
ResultCode RecoverFrom(HKEY root, const std::u16string& productCode, UndoFunction undo, uint32_t& undone) {
    std::u16string path;
    ResultCode rc = ReadPointer(root, productCode, path);
    if (IsMissing(rc)) return RESULT_OK;
    if (rc != RESULT_OK) {
        LogResult(u"The pointer to the journal of an interrupted run cannot be read", rc);
        return rc;
    }

    // What the pointer names is checked before anything there is read or
    // removed: a pointer that names anything but a journal of this
    // product is dropped, and nothing is undone.
    std::u16string directory;
    if (!ParseJournalPointer(path, directory) || !IsPlainDirectory(directory)) {
        LogText(u"The pointer to the journal of an interrupted run names no journal (" + path +
                u"): it is removed and nothing is undone");
        return RemovePointer(root, productCode);
    }
    std::vector<uint8_t> bytes;
    rc = ReadWholeFile(path, bytes);
    if (IsMissing(rc)) {
        LogText(u"The journal of an interrupted run is gone (" + path + u"): nothing can be undone");
        return RemovePointer(root, productCode);
    }
    if (rc != RESULT_OK) {
        // Kept for a later start: maybe its run still lives, maybe the file
        // is held by someone else for a moment.
        LogResult(u"The journal of an interrupted run cannot be read (" + path + u")", rc);
        return rc;
    }
    std::u16string owner;
    const size_t header = DecodeJournalHeader(bytes.data(), bytes.size(), owner);
    if (header == 0 || CompareStringOrdinal(W(owner), -1, W(productCode), -1, TRUE) != CSTR_EQUAL) {
        LogText(u"The pointer to the journal of an interrupted run names no journal of this product (" + path +
                u"): it is removed and nothing is undone");
        return RemovePointer(root, productCode);
    }

    const std::vector<UndoRecord> records = DecodeJournalRecords(bytes.data(), bytes.size(), header);
    LogText(u"An interrupted run of this product was found: rolling back its " + Number(records.size()) +
            u" changes (" + path + u")");
    uint32_t undoneHere = 0;
    uint32_t failed = 0;
    const ResultCode result = ApplyBackwards(records, undo, {}, undoneHere, failed);
    undone += undoneHere;
    if (failed == 0) {
        LogText(u"The interrupted run was rolled back: " + Number(undoneHere) + u" changes undone");
    } else {
        LogText(u"The interrupted run was rolled back: " + Number(undoneHere) + u" changes undone, " +
                Number(failed) + u" could not be undone");
    }
    // A second pass could not do better than this one: the undos that
    // failed would fail again, and the journal would stand in the way of
    // every later run. The pointer goes first, so that no later start
    // applies a journal whose backups are half removed.
    rc = RemovePointer(root, productCode);
    if (rc != RESULT_OK) {
        LogResult(u"The pointer to the journal of the interrupted run cannot be removed", rc);
        return result != RESULT_OK ? result : rc;
    }
    RemoveJournalFiles(directory);
    return result;
}

}  // namespace

ResultCode Transaction::Open(const std::u16string& productCode, std::unique_ptr<Transaction>& out) {
    return Open(productCode, IsAdministrator() ? RUN_SCOPE_MACHINE : RUN_SCOPE_USER, out);
}

ResultCode Transaction::Open(const std::u16string& productCode, InstallScope scope,
                             std::unique_ptr<Transaction>& out) {
    if (productCode.empty()) return ERR_INVALID_PARAMETER;
    const HKEY root = PointerRoot(scope);
    std::u16string existing;
    ResultCode rc = ReadPointer(root, productCode, existing);
    if (rc == RESULT_OK) {
        LogText(u"An interrupted run of this product is not rolled back yet (" + existing +
                u"): no new transaction is opened");
        return ERR_FAILED;
    }
    if (!IsMissing(rc)) {
        LogResult(u"The pointer to the journal of an interrupted run cannot be read", rc);
        return rc;
    }

    std::u16string temp;
    if (!TemporaryDirectory(temp)) return LastErrorOr(ERR_FAILED);
    std::unique_ptr<Transaction> opened(new Transaction());
    opened->productCode_ = productCode;
    opened->pointerRoot_ = root;
    rc = CreateTemporaryItem(TemporaryItemKind::Directory, temp, JournalDirectoryName, nullptr, opened->directory_);
    if (rc != RESULT_OK) {
        LogResult(u"The journal of the run cannot be created in " + temp, rc);
        return rc;
    }
    rc = CreateFreshFile(opened->JournalPath(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, opened->journal_);
    std::vector<uint8_t> header;
    EncodeJournalHeader(productCode, header);
    if (rc == RESULT_OK) rc = WriteFlushed(opened->journal_.Get(), 0, header);
    if (rc == RESULT_OK) rc = VolumeOf(opened->directory_, opened->volume_);
    // The pointer comes last: a pointer always names a whole journal.
    if (rc == RESULT_OK) rc = WritePointer(root, productCode, opened->JournalPath());
    if (rc != RESULT_OK) {
        LogResult(u"The journal of the run cannot be created (" + opened->JournalPath() + u")", rc);
        RemovePointer(root, productCode);
        opened->CloseFiles();
        DeleteDirectoryTree(opened->directory_.c_str());
        opened->ended_ = true;
        return rc;
    }
    opened->written_ = header.size();
    SetActiveChangeJournal(opened.get());
    // What an undo has to say goes to the run's log.
    SetUndoLog(&LogText);
    out = std::move(opened);
    return RESULT_OK;
}

Transaction::~Transaction() { Deactivate(); }

std::u16string Transaction::JournalPath() const { return directory_ + JOURNAL_FILE_NAME; }

void Transaction::Deactivate() {
    if (ActiveChangeJournal() == this) SetActiveChangeJournal(nullptr);
    // The digests of the run's writes are noted into this journal on a
    // thread of their own: none may come after it has ended.
    DrainWriteDigests();
}

void Transaction::CloseFiles() {
    journal_.Reset();
    backupList_.Reset();
}

ResultCode Transaction::Append(const UndoRecord& record) { return Write(std::vector<UndoRecord>(1, record)); }

ResultCode Transaction::AppendAll(const std::vector<UndoRecord>& records) { return Write(records); }

ResultCode Transaction::Write(const std::vector<UndoRecord>& records) {
    if (ended_ || !journal_) return ERR_FAILED;
    if (records.empty()) return RESULT_OK;
    std::vector<uint8_t> bytes;
    for (const UndoRecord& record : records) EncodeUndoRecord(record, bytes);
    if (bytes.size() > 0x7FFFFFFFu) return ERR_INVALID_PARAMETER;
    const ResultCode rc = WriteFlushed(journal_.Get(), written_, bytes);
    if (rc != RESULT_OK) {
        CutBack(journal_.Get(), written_);
        return rc;
    }
    written_ += bytes.size();
    records_.insert(records_.end(), records.begin(), records.end());
    return RESULT_OK;
}

bool Transaction::FirstTouch(const std::u16string& key) { return touched_.insert(key).second; }

bool Transaction::Touched(const std::u16string& key) const { return touched_.count(key) != 0; }

void Transaction::Untouch(const std::u16string& key) { touched_.erase(key); }

namespace {

// A path as the notes of written files know it: without the long-path
// prefix, in the system's upper case (file names compare so).
std::u16string WrittenKey(const std::u16string& path) {
    std::u16string key = path.compare(0, 4, u"\\\\?\\") == 0 ? path.substr(4) : path;
    if (!key.empty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(&key[0]), static_cast<DWORD>(key.size()));
    return key;
}

}  // namespace

void Transaction::NoteWritten(const std::u16string& path, const WrittenFile& file) {
    LockHolder hold(writtenLock_);
    writtenFiles_[WrittenKey(path)] = file;
}

void Transaction::ForgetWritten(const std::u16string& path) {
    LockHolder hold(writtenLock_);
    writtenFiles_.erase(WrittenKey(path));
}

bool Transaction::FindWritten(const std::u16string& path, WrittenFile& file) const {
    LockHolder hold(writtenLock_);
    const auto found = writtenFiles_.find(WrittenKey(path));
    if (found == writtenFiles_.end()) return false;
    file = found->second;
    return true;
}

ResultCode Transaction::ListBackupDirectory(const std::u16string& directory) {
    if (!backupList_) {
        const ResultCode rc =
            CreateFreshFile(directory_ + JOURNAL_BACKUP_LIST_NAME, GENERIC_WRITE, FILE_SHARE_READ, backupList_);
        if (rc != RESULT_OK) return rc;
    }
    std::vector<uint8_t> entry;
    EncodeBackupListEntry(directory, entry);
    const ResultCode rc = WriteFlushed(backupList_.Get(), backupListBytes_, entry);
    if (rc != RESULT_OK) {
        CutBack(backupList_.Get(), backupListBytes_);
        return rc;
    }
    backupListBytes_ += entry.size();
    return RESULT_OK;
}

ResultCode Transaction::BackupDirectoryFor(const std::u16string& path, std::u16string& directory) {
    std::u16string volume;
    ResultCode rc = VolumeOf(path, volume);
    if (rc != RESULT_OK) return rc;
    const std::u16string key = Folded(volume);
    const auto known = backupDirectories_.find(key);
    if (known != backupDirectories_.end()) {
        directory = known->second;
        return RESULT_OK;
    }
    std::u16string made;
    if (key == Folded(volume_)) {
        // Inside the journal directory: protected with it, and removed
        // with it.
        made = directory_ + JOURNAL_BACKUP_DIRECTORY_NAME + u"\\";
        rc = CreateFreshDirectory(made);
        if (rc != RESULT_OK) return rc;
    } else {
        rc = CreateTemporaryItem(TemporaryItemKind::Directory, volume, BackupDirectoryName, nullptr, made);
        if (rc != RESULT_OK) {
            // A volume whose root refuses new directories: the target's
            // own directory lies on it, and the run writes there anyway.
            const std::u16string parent = ParentOf(path);
            if (parent.empty()) return rc;
            rc = CreateTemporaryItem(TemporaryItemKind::Directory, parent, BackupDirectoryName, nullptr, made);
            if (rc != RESULT_OK) return rc;
        }
        // Listed before its path is handed out, so that no backup lies in a
        // directory the end of the run does not know of. A process killed
        // between the creation and the listing leaves an empty protected
        // directory behind, nothing more.
        rc = ListBackupDirectory(made);
        if (rc != RESULT_OK) {
            RemoveDirectoryW(W(made));
            return rc;
        }
    }
    backupDirectories_[key] = made;
    directory = made;
    return RESULT_OK;
}

ResultCode Transaction::BackupPathFor(const std::u16string& path, std::u16string& backup) {
    if (ended_) return ERR_FAILED;
    std::u16string directory;
    const ResultCode rc = BackupDirectoryFor(path, directory);
    if (rc != RESULT_OK) return rc;
    // Only this run makes names in its backup directories: a counter is
    // fresh.
    backup = directory + Number(++backupCount_);
    return RESULT_OK;
}

ResultCode Transaction::Rollback(const std::function<void(uint32_t done, uint32_t total)>& progress,
                                 UndoFunction undo) {
    Deactivate();
    if (ended_) return ERR_FAILED;
    ended_ = true;
    const DWORD start = GetTickCount();
    uint32_t undone = 0;
    uint32_t failed = 0;
    const ResultCode result = ApplyBackwards(records_, undo ? undo : UndoChange, progress, undone, failed);
    LogText(u"Rolled back " + Number(records_.size()) + u" changes in " + Number(GetTickCount() - start) + u" ms");
    CloseFiles();
    // Cleaned up even when some undo failed: a second pass could not do
    // better, and a journal left behind would block every later run. The
    // pointer goes first: a journal without pointer is litter, a pointer
    // to a journal whose backups are gone would apply it half.
    const ResultCode removed = RemovePointer(pointerRoot_, productCode_);
    if (removed != RESULT_OK) {
        // The next start applies the journal again, which is harmless.
        LogResult(u"The pointer to the run's journal cannot be removed", removed);
        return result != RESULT_OK ? result : removed;
    }
    RemoveJournalFiles(directory_);
    return result;
}

ResultCode Transaction::Commit() {
    Deactivate();
    if (ended_) return ERR_FAILED;
    ended_ = true;
    // Once the pointer is gone no one rolls the run back; what is left
    // after a crash from here on is litter in protected directories.
    const ResultCode removed = RemovePointer(pointerRoot_, productCode_);
    if (removed != RESULT_OK) {
        // The pointer stays: the journal must then no longer read as one,
        // or the next start would undo a run that was kept.
        LogResult(u"The pointer to the run's journal cannot be removed", removed);
        CutBack(journal_.Get(), 0);
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(journal_.Get(), &size) || size.QuadPart != 0) {
            CloseFiles();
            return removed;
        }
    }
    CloseFiles();
    RemoveJournalFiles(directory_);
    LogText(u"Committed " + Number(records_.size()) + u" changes");
    return RESULT_OK;
}

ResultCode RecoverInterruptedRun(const std::u16string& productCode, uint32_t& undone, UndoFunction undo) {
    undone = 0;
    if (productCode.empty()) return ERR_INVALID_PARAMETER;
    if (!undo) undo = UndoChange;
    SetUndoLog(&LogText);
    // A process without the Administrators' rights writes its pointer for
    // the user; an elevated one for the machine, and it also takes over
    // what the same user's runs without elevation left, with that user's
    // rights only.
    const bool elevated = IsAdministrator();
    ResultCode first = RESULT_OK;
    std::u16string usersPointer;
    if (elevated && !IsMissing(ReadPointer(HKEY_CURRENT_USER, productCode, usersPointer))) {
        WithoutAdministratorRights limited;
        first = limited.Begin();
        if (first != RESULT_OK) {
            LogResult(u"The journal of a run without elevation is left for later: the rights of its user cannot be "
                      u"taken",
                      first);
        } else {
            first = RecoverFrom(HKEY_CURRENT_USER, productCode, undo, undone);
        }
    } else if (!elevated) {
        first = RecoverFrom(HKEY_CURRENT_USER, productCode, undo, undone);
    }
    if (elevated) {
        const ResultCode rc = RecoverFrom(HKEY_LOCAL_MACHINE, productCode, undo, undone);
        if (first == RESULT_OK) first = rc;
    }
    return first;
}

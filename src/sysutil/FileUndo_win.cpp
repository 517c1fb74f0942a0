// Saving and putting back files, directories and the restart list: the
// savers run before a change, UndoFileChange when the run is undone.
#include "sysutil/FileUndo.h"

#include <windows.h>

#include <string>
#include <vector>

#include "sysutil/PendingOperations.h"
#include "sysutil/ChangeJournal.h"
#include "sysutil/FileUtilsCommon_win.h"
#include "sysutil/Handles.h"

using namespace fileutil;

namespace {

// The path without the extended-length prefix ("\\?\UNC\" back to "\\").
std::u16string Plain(const std::u16string& path) {
    if (path.compare(0, 8, u"\\\\?\\UNC\\") == 0) return u"\\\\" + path.substr(8);
    if (path.compare(0, 4, u"\\\\?\\") == 0) return path.substr(4);
    return path;
}

std::wstring Ext(const std::u16string& path) { return Extended(Wide(path.c_str())); }

// `prefix` plus the path folded to upper case, with '/' as '\': the same
// item under every spelling the callers use.
std::u16string Key(const char16_t* prefix, const std::u16string& plain) {
    std::wstring folded(Wide(plain.c_str()));
    for (wchar_t& c : folded) {
        if (c == L'/') c = L'\\';
    }
    if (!folded.empty()) CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
    while (folded.size() > 3 && folded.back() == L'\\') folded.pop_back();
    return prefix + FromWide(folded);
}

UndoRecord Record(UndoKind kind, enum UndoChange change, std::vector<std::u16string> texts,
                  std::vector<uint64_t> numbers = {}) {
    UndoRecord record;
    record.kind = kind;
    record.change = change;
    record.texts = std::move(texts);
    record.numbers = std::move(numbers);
    return record;
}

uint64_t Time64(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTime(uint64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

// The directories along `plain` that a creation would make, from the
// outermost: the offset where the first missing one ends, or npos when all
// exist. The drive, and the server and share of a UNC path, are never
// counted as missing.
size_t FirstMissingDirectoryEnd(const std::u16string& plain) {
    size_t start = 0;
    if (plain.compare(0, 2, u"\\\\") == 0) {
        // "\\server\share": both components are the root.
        start = plain.find(u'\\', 2);
        if (start != std::u16string::npos) start = plain.find(u'\\', start + 1);
        if (start == std::u16string::npos) return std::u16string::npos;
    } else {
        start = plain.find(u'\\');
        if (start == std::u16string::npos) return std::u16string::npos;
    }
    for (size_t pos = start + 1; pos <= plain.size(); ++pos) {
        const size_t end = plain.find(u'\\', pos);
        const size_t stop = end == std::u16string::npos ? plain.size() : end;
        if (stop > pos && GetFileAttributesW(Ext(plain.substr(0, stop)).c_str()) == INVALID_FILE_ATTRIBUTES) {
            return stop;
        }
        if (end == std::u16string::npos) break;
        pos = end;
    }
    return std::u16string::npos;
}

// The record for the outermost missing directory along `dir`, when it was
// not saved before.
void CollectDirectoryCreate(ChangeJournal& journal, const std::u16string& plainDir,
                            std::vector<UndoRecord>& records) {
    const size_t end = FirstMissingDirectoryEnd(plainDir);
    if (end == std::u16string::npos) return;
    const std::u16string outermost = plainDir.substr(0, end);
    // Inside a directory the run made, nothing needs a record of its own:
    // the undo of that directory takes its whole tree (and a product's
    // hundred directories cost no hundred flushes of the journal).
    for (size_t slash = outermost.find_last_of(u'\\'); slash != std::u16string::npos && slash > 2;
         slash = outermost.find_last_of(u'\\', slash - 1)) {
        if (journal.Touched(Key(u"made:", outermost.substr(0, slash)))) return;
    }
    if (!journal.FirstTouch(Key(u"dir:", outermost))) return;
    journal.FirstTouch(Key(u"made:", outermost));
    records.push_back(Record(UNDO_DIRECTORY_CREATED, UNDO_CHANGE_WRITE, {outermost}));
}

// Keeps the file `plain` at a fresh backup path: a hard link unless
// `copy`, or when none can be made.
ResultCode MakeBackup(ChangeJournal& journal, const std::u16string& plain, bool copy, std::u16string& backup) {
    ResultCode rc = journal.BackupPathFor(plain, backup);
    if (rc != RESULT_OK) return rc;
    const std::wstring from = Ext(plain);
    const std::wstring to = Ext(backup);
    if (!copy && CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return RESULT_OK;
    if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) return LastError();
    return RESULT_OK;
}

// A backup made for a record not yet written, and the file it keeps.
struct Backup {
    std::u16string path;
    std::u16string original;
};

// Deletes backups that no record names. A read-only one is made writable
// to go; being a link, it shares its attributes with the file it keeps,
// which gets them back afterwards.
void DropBackups(const std::vector<Backup>& backups) {
    for (const Backup& backup : backups) {
        const std::wstring path = Ext(backup.path);
        if (DeleteFileW(path.c_str())) continue;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(path.c_str())) {
            SetFileAttributesW(Ext(backup.original).c_str(), attributes);
        } else {
            SetFileAttributesW(path.c_str(), attributes);
        }
    }
}

// The records that save the file `path` (none when it was saved before or
// is a directory), its backup added to `backups`.
ResultCode CollectFile(ChangeJournal& journal, const std::u16string& path, enum UndoChange change, bool changedInPlace,
                       std::vector<UndoRecord>& records, std::vector<Backup>& backups) {
    const std::u16string plain = Plain(path);
    // Saved before in this run (a directory copy saves all its files at
    // once): nothing to look at again.
    const std::u16string key = Key(u"file:", plain);
    if (journal.Touched(key)) return RESULT_OK;
    WIN32_FILE_ATTRIBUTE_DATA data;
    const bool exists = GetFileAttributesExW(Ext(plain).c_str(), GetFileExInfoStandard, &data) != FALSE;
    // Removing what is not there changes nothing; a later write saves it.
    if (!exists && change == UNDO_CHANGE_REMOVE) return RESULT_OK;
    if (exists && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return RESULT_OK;
    if (!journal.FirstTouch(key)) return RESULT_OK;
    if (!exists) {
        const size_t slash = plain.find_last_of(u"\\/");
        if (slash != std::u16string::npos) CollectDirectoryCreate(journal, plain.substr(0, slash), records);
        records.push_back(Record(UNDO_FILE_CREATED, change, {plain}));
        return RESULT_OK;
    }
    std::u16string backup;
    const ResultCode rc = MakeBackup(journal, plain, changedInPlace, backup);
    if (rc != RESULT_OK) return rc;
    backups.push_back(Backup{backup, plain});
    records.push_back(Record(UNDO_FILE_SAVED, change, {plain, backup},
                             {data.dwFileAttributes, Time64(data.ftCreationTime), Time64(data.ftLastWriteTime)}));
    return RESULT_OK;
}

ResultCode Write(TouchScope& journal, const std::vector<UndoRecord>& records,
                 const std::vector<Backup>& backups) {
    const ResultCode rc = journal.Write(records);
    if (rc != RESULT_OK) DropBackups(backups);
    return rc;
}

// Walks the tree below `plainDir` (which exists), parents first.
ResultCode CollectTree(ChangeJournal& journal, const std::u16string& plainDir, DWORD attributes,
                       std::vector<UndoRecord>& records, std::vector<Backup>& backups) {
    if (journal.FirstTouch(Key(u"dir:", plainDir))) {
        records.push_back(Record(UNDO_DIRECTORY_SAVED, UNDO_CHANGE_REMOVE, {plainDir}, {attributes}));
    }
    std::u16string base = plainDir;
    if (base.empty() || base.back() != u'\\') base.push_back(u'\\');
    WIN32_FIND_DATAW entry;
    FindHandle listing(FindFirstFileW(Ext(base + u"*").c_str(), &entry));
    if (!listing) return LastError();
    std::vector<std::pair<std::u16string, DWORD>> subdirectories;
    do {
        const std::u16string name = FromWide(entry.cFileName);
        if (name == u"." || name == u"..") continue;
        const std::u16string child = base + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link goes as itself, with what it points to left alone.
            if (!CurrentFileSteps().isLink(child.c_str(), entry.dwFileAttributes)) {
                subdirectories.emplace_back(child, entry.dwFileAttributes);
            }
            continue;
        }
        const ResultCode rc = CollectFile(journal, child, UNDO_CHANGE_REMOVE, false, records, backups);
        if (rc != RESULT_OK) return rc;
    } while (FindNextFileW(listing.Get(), &entry));
    listing.Reset();
    for (const auto& subdirectory : subdirectories) {
        const ResultCode rc = CollectTree(journal, subdirectory.first, subdirectory.second, records, backups);
        if (rc != RESULT_OK) return rc;
    }
    return RESULT_OK;
}

// --- undo -----------------------------------------------------------------

constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;

DWORD Settable(uint64_t attributes) {
    const DWORD settable = static_cast<DWORD>(attributes) & kSettableAttributes;
    return settable != 0 ? settable : FILE_ATTRIBUTE_NORMAL;
}

// Deletes a file now, or at the next restart when it is in use.
ResultCode RemoveFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return RESULT_OK;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str())) return RESULT_OK;
    if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return RESULT_OK;
    return LastError();
}

// Deletes the tree at `path` (links as themselves); the first failure of a
// directory that stays.
ResultCode RemoveTree(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW entry;
        FindHandle listing(FindFirstFileW((path + L"\\*").c_str(), &entry));
        if (listing) {
            do {
                if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) continue;
                const std::wstring child = path + L"\\" + entry.cFileName;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(child, entry.dwFileAttributes);
                } else {
                    RemoveFile(child);
                }
            } while (FindNextFileW(listing.Get(), &entry));
        }
    }
    if (RemoveDirectoryW(path.c_str())) return RESULT_OK;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (RemoveDirectoryW(path.c_str())) return RESULT_OK;
    if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return RESULT_OK;
    return LastError();
}

// Makes the directory `plainDir` and those above it that are missing.
ResultCode MakeDirectories(const std::u16string& plainDir) {
    for (size_t end = FirstMissingDirectoryEnd(plainDir); end != std::u16string::npos;) {
        const std::wstring directory = Ext(plainDir.substr(0, end));
        if (!CreateDirectoryW(directory.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return LastError();
        }
        if (end >= plainDir.size()) break;
        end = plainDir.find(u'\\', end + 1);
        if (end == std::u16string::npos) end = plainDir.size();
    }
    return RESULT_OK;
}

// True when both names lead to one file (a backup linked to a file that
// the change never reached).
bool SameFile(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    UniqueHandle x(CreateFileW(a.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    UniqueHandle y(CreateFileW(b.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    if (!x || !y || !GetFileInformationByHandle(x.Get(), &first) || !GetFileInformationByHandle(y.Get(), &second)) {
        return false;
    }
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

ResultCode UndoFileSaved(const UndoRecord& record) {
    const std::u16string& plain = record.Text(0);
    const std::wstring path = Ext(plain);
    const std::wstring backup = Ext(record.Text(1));
    if (plain.empty() || record.Text(1).empty()) return ERR_BAD_DATA;
    if (GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES) return RESULT_OK;
    const size_t slash = plain.find_last_of(u'\\');
    if (slash != std::u16string::npos) {
        const ResultCode rc = MakeDirectories(plain.substr(0, slash));
        if (rc != RESULT_OK) return rc;
    }
    const DWORD current = GetFileAttributesW(path.c_str());
    if (current != INVALID_FILE_ATTRIBUTES && (current & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // A backup linked to the file itself (the change never came) has
    // nothing to carry over; the rename may then leave both names.
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const ResultCode error = LastError();
        if (!SameFile(backup, path)) {
            if (!IsHeldByAnother(error)) return error;
            // The run's file is in use (a program it started, a loaded
            // library) but can be renamed: it steps aside next to the
            // backup and goes at the next restart.
            const std::wstring aside = backup + L"_InUse";
            if (!MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) return error;
            if (!MoveFileExW(backup.c_str(), path.c_str(), 0)) {
                const ResultCode moveError = LastError();
                MoveFileExW(aside.c_str(), path.c_str(), 0);
                return moveError;
            }
            MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
    }
    DeleteFileW(backup.c_str());
    {
        UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            const FILETIME created = FileTime(record.Number(1));
            const FILETIME written = FileTime(record.Number(2));
            SetFileTime(file.Get(), &created, nullptr, &written);
        }
    }
    if (!SetFileAttributesW(path.c_str(), Settable(record.Number(0)))) return LastError();
    return RESULT_OK;
}

// The tree moved aside goes back; an empty directory of that name that the
// run made again gives way (what the run put into it was undone before).
ResultCode UndoDirectoryMoved(const UndoRecord& record) {
    if (record.Text(0).empty() || record.Text(1).empty()) return ERR_BAD_DATA;
    const std::wstring path = Ext(record.Text(0));
    const std::wstring backup = Ext(record.Text(1));
    if (GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES) return RESULT_OK;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !RemoveDirectoryW(path.c_str())) return LastError();
    const size_t slash = record.Text(0).find_last_of(u'\\');
    if (slash != std::u16string::npos) MakeDirectories(record.Text(0).substr(0, slash));
    return MoveFileExW(backup.c_str(), path.c_str(), 0) ? RESULT_OK : LastError();
}

ResultCode UndoDirectorySaved(const UndoRecord& record) {
    const std::u16string& plain = record.Text(0);
    if (plain.empty()) return ERR_BAD_DATA;
    const std::wstring path = Ext(plain);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const ResultCode rc = MakeDirectories(plain);
        if (rc != RESULT_OK) return rc;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ERROR_ALREADY_EXISTS;
    }
    if (!SetFileAttributesW(path.c_str(), Settable(record.Number(0)))) return LastError();
    return RESULT_OK;
}

// True for a file the run made itself next to its target or parked: a new
// file waiting for its place, an old one waiting for its deletion.
bool MadeByRun(const std::u16string& plain) {
    const size_t slash = plain.find_last_of(u'\\');
    const std::u16string name = slash == std::u16string::npos ? plain : plain.substr(slash + 1);
    if (name.find(u"_New_") != std::u16string::npos || name.find(u"_Discard_") != std::u16string::npos) return true;
    return name.size() == 14 && name.compare(0, 2, u"_@") == 0 && name.compare(10, 4, u".tmp") == 0;
}

ResultCode RemoveRestartOperation(const std::u16string& source, const std::u16string& target) {
    RegKey key;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, key.Receive());
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    const wchar_t* kValue = L"PendingFileRenameOperations";
    std::vector<char16_t> data;
    DWORD type = 0;
    for (int attempt = 0;; ++attempt) {
        DWORD size = 0;
        rc = RegQueryValueExW(key.Get(), kValue, nullptr, &type, nullptr, &size);
        if (rc == ERROR_FILE_NOT_FOUND) return RESULT_OK;
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
        if (type != REG_MULTI_SZ) return RESULT_OK;
        data.assign(size / sizeof(char16_t) + 1, 0);
        DWORD got = static_cast<DWORD>(data.size() * sizeof(char16_t));
        rc = RegQueryValueExW(key.Get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
        if (rc == ERROR_MORE_DATA && attempt < 4) continue;
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
        data.resize(got / sizeof(char16_t));
        break;
    }
    std::vector<PendingOperation> operations = ParsePendingOperations(data.data(), data.size());
    if (!RemovePendingOperation(operations, source, target)) return RESULT_OK;
    if (operations.empty()) {
        rc = RegDeleteValueW(key.Get(), kValue);
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? RESULT_OK : static_cast<ResultCode>(rc);
    }
    const std::u16string value = EncodePendingOperations(operations);
    rc = RegSetValueExW(key.Get(), kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() * sizeof(char16_t)));
    return static_cast<ResultCode>(rc);
}

ResultCode UndoRestartOperation(const UndoRecord& record) {
    const std::u16string& source = record.Text(0);
    if (source.empty()) return ERR_BAD_DATA;
    const ResultCode rc = RemoveRestartOperation(source, record.Text(1));
    if (rc != RESULT_OK) return rc;
    if (MadeByRun(Plain(source))) return RemoveFile(Ext(Plain(source)));
    return RESULT_OK;
}

}  // namespace

ResultCode SaveFileBeforeChange(const std::u16string& path, enum UndoChange change, bool changedInPlace) {
    ChangeJournal* active = ActiveChangeJournal();
    if (active == nullptr || path.empty()) return RESULT_OK;
    TouchScope journal(*active);
    std::vector<UndoRecord> records;
    std::vector<Backup> backups;
    const ResultCode rc = CollectFile(journal, path, change, changedInPlace, records, backups);
    if (rc != RESULT_OK) {
        DropBackups(backups);
        return rc;
    }
    return Write(journal, records, backups);
}

ResultCode SaveFilesBeforeChange(const std::vector<std::u16string>& paths) {
    ChangeJournal* active = ActiveChangeJournal();
    if (active == nullptr) return RESULT_OK;
    TouchScope journal(*active);
    std::vector<UndoRecord> records;
    std::vector<Backup> backups;
    for (const std::u16string& path : paths) {
        if (path.empty()) continue;
        const ResultCode rc = CollectFile(journal, path, UNDO_CHANGE_WRITE, false, records, backups);
        if (rc != RESULT_OK) {
            DropBackups(backups);
            return rc;
        }
    }
    return Write(journal, records, backups);
}

ResultCode SaveDirectoryBeforeCreate(const std::u16string& dir) {
    ChangeJournal* active = ActiveChangeJournal();
    if (active == nullptr || dir.empty()) return RESULT_OK;
    TouchScope journal(*active);
    std::u16string plain = Plain(dir);
    while (plain.size() > 3 && (plain.back() == u'\\' || plain.back() == u'/')) plain.pop_back();
    std::vector<UndoRecord> records;
    CollectDirectoryCreate(journal, plain, records);
    return Write(journal, records, {});
}

ResultCode SaveTreeBeforeRemove(const std::u16string& dir) {
    ChangeJournal* active = ActiveChangeJournal();
    if (active == nullptr || dir.empty()) return RESULT_OK;
    TouchScope journal(*active);
    std::u16string plain = Plain(dir);
    while (plain.size() > 3 && plain.back() == u'\\') plain.pop_back();
    const DWORD attributes = GetFileAttributesW(Ext(plain).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return RESULT_OK;
    std::vector<UndoRecord> records;
    std::vector<Backup> backups;
    ResultCode rc = RESULT_OK;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        rc = CollectFile(journal, plain, UNDO_CHANGE_REMOVE, false, records, backups);
    } else if (CurrentFileSteps().isLink(plain.c_str(), attributes)) {
        return RESULT_OK;
    } else {
        rc = CollectTree(journal, plain, attributes, records, backups);
    }
    if (rc != RESULT_OK) {
        DropBackups(backups);
        return rc;
    }
    return Write(journal, records, backups);
}

ResultCode MoveTreeAside(const std::u16string& dir, bool& moved) {
    moved = false;
    ChangeJournal* journal = ActiveChangeJournal();
    if (journal == nullptr || dir.empty()) return RESULT_OK;
    std::u16string plain = Plain(dir);
    while (plain.size() > 3 && plain.back() == u'\\') plain.pop_back();
    const DWORD attributes = GetFileAttributesW(Ext(plain).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        CurrentFileSteps().isLink(plain.c_str(), attributes)) {
        return RESULT_OK;
    }
    std::u16string backup;
    if (journal->BackupPathFor(plain, backup) != RESULT_OK) return RESULT_OK;
    // Saved first: should the rename then fail, the undo finds no backup
    // and does nothing.
    const ResultCode rc = journal->Append(Record(UNDO_DIRECTORY_MOVED, UNDO_CHANGE_REMOVE, {plain, backup}));
    if (rc != RESULT_OK) return rc;
    moved = CurrentFileSteps().moveFile(FromWide(Ext(plain)).c_str(), FromWide(Ext(backup)).c_str(), 0) == RESULT_OK;
    return RESULT_OK;
}

ResultCode NoteRestartOperation(const std::u16string& source, const std::u16string& target) {
    ChangeJournal* journal = ActiveChangeJournal();
    if (journal == nullptr) return RESULT_OK;
    return journal->Append(Record(UNDO_RESTART_OPERATION, target.empty() ? UNDO_CHANGE_REMOVE : UNDO_CHANGE_WRITE,
                                  {Plain(source), Plain(target)}));
}

ResultCode UndoFileChange(const UndoRecord& record) {
    switch (record.kind) {
        case UNDO_FILE_CREATED:
            if (record.Text(0).empty()) return ERR_BAD_DATA;
            return RemoveFile(Ext(record.Text(0)));
        case UNDO_FILE_SAVED:
            return UndoFileSaved(record);
        case UNDO_DIRECTORY_CREATED: {
            if (record.Text(0).empty()) return ERR_BAD_DATA;
            const std::wstring path = Ext(record.Text(0));
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return RESULT_OK;
            return RemoveTree(path, attributes);
        }
        case UNDO_DIRECTORY_SAVED:
            return UndoDirectorySaved(record);
        case UNDO_RESTART_OPERATION:
            return UndoRestartOperation(record);
        case UNDO_DIRECTORY_MOVED:
            return UndoDirectoryMoved(record);
        default:
            return ERR_BAD_DATA;
    }
}

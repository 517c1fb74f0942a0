// The install record on the machine: kept in the registry, built from the
// run's journal with the files measured, and used by an upgrade's clean-up,
// an uninstall's completion and /VERIFY.
#include "app/InstallRecordStore.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "appcore/LogFile.h"
#include "package/Sha256.h"
#include "platform/LongPath.h"
#include "platform/ParallelWork.h"
#include "sysutil/CertificateUndo.h"
#include "sysutil/ChangeJournal.h"
#include "sysutil/WriteDigests.h"
#include "sysutil/AdminToken.h"
#include "sysutil/DirectoryUtils.h"
#include "sysutil/FileUtils.h"
#include "sysutil/Handles.h"
#include "sysutil/RegistryOps.h"
#include "sysutil/ScheduledTask.h"
#include "text/NumberText.h"

// Keeps the install record in the registry under the product's key as binary parts named Record0,
// Record1 and so on, with a DWORD "Parts" giving their count. ReadInstallRecord joins the parts
// and decodes them, and WriteInstallRecord encodes a record and splits it the same way.
// MeasureFiles takes each file's size and SHA-256 from the change journal when the file is as the
// run wrote it, and hashes the others in parallel. Both removal paths go through files, registry
// values, keys, certificates, tasks and then directories, and stop at the first failure. The
// assertion lets W hand UTF-16 strings to the wide API by a plain cast.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the system as wchar_t");

namespace {

// Ends in a backslash so that InstallRecordKeyPath can append the product code directly.
constexpr char16_t kRecordsKey[] = u"SOFTWARE\\ZerpaneV2\\InstallRecords\\";
// More parts than this (256 MiB) are taken for damage, never read.
constexpr DWORD kMaxParts = 1024;
// Each file is read in pieces of this size: hashing many files side by
// side keeps only one piece per thread in memory.
constexpr DWORD kReadPieceBytes = 64 * 1024;

// Only a pointer cast, valid because of the size assertion above; the pointer lives only as long
// as `text`.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The part's index is appended to "Record"; ReadInstallRecord and WriteInstallRecord must name the
// parts the same way.
std::u16string PartName(uint32_t index) { return u"Record" + DecimalText16(index); }

// A per-machine installation's record belongs to the machine, a per-user
// one's to the user who installed.
HKEY RecordRoot(InstallScope scope) { return scope == RUN_SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// Goes through the root's name text, so a root gets the same HKEY here as in the text that
// ValueText and KeyText log.
HKEY RootKey(UndoRegistryRoot root) { return RegistryRootKey(UndoRegistryRootName(root)); }

// Log text only, joined as root name, sub-key and value name with backslashes; it is never opened
// as a path.
std::u16string ValueText(const InstallRecordValue& value) {
    return UndoRegistryRootName(value.root) + u"\\" + value.subKey + u"\\" + value.valueName;
}

std::u16string KeyText(const InstallRecordKey& key) { return UndoRegistryRootName(key.root) + u"\\" + key.subKey; }

// Two uppercase digits per byte, high nibble first: the bytes 0x0F and 0xA0 give "0FA0".
std::u16string Hex(const std::vector<uint8_t>& bytes) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text;
    for (uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

// Either error means the item is already gone, which every caller treats as nothing to do rather
// than as a failure.
bool IsMissing(ResultCode rc) { return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND; }

// A directory with the file's name does not count, so removal and verification treat it as no
// file.
bool FileExists(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(W(ExtendedLengthPath(path)));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// True when the directory exists and holds no entry at all.
bool DirectoryIsEmpty(const std::u16string& path) {
    // A directory that cannot be listed, whether missing or unreadable, counts as not empty, so
    // the directory is kept. Only the "." and ".." entries are skipped.
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW(W(ExtendedLengthPath(path + u"\\*")), &found));
    if (!find) return false;
    do {
        const bool dots = found.cFileName[0] == L'.' &&
                          (found.cFileName[1] == 0 || (found.cFileName[1] == L'.' && found.cFileName[2] == 0));
        if (!dots) return false;
    } while (FindNextFileW(find.Get(), &found));
    return true;
}

// 0 with `empty` set, or the error of opening the key (2: it does not exist).
ResultCode KeyIsEmpty(const InstallRecordKey& key, bool& empty) {
    // `empty` is set only on success; on an error the caller's value is left as it was.
    RegKey open;
    LSTATUS rc = RegOpenKeyExW(RootKey(key.root), W(key.subKey), 0,
                               RegistryAccessRights(false, static_cast<int32_t>(key.view)), open.Receive());
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    DWORD subKeys = 0, values = 0;
    rc = RegQueryInfoKeyW(open.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                          nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    empty = subKeys == 0 && values == 0;
    return RESULT_OK;
}

// Any failure, including a sub-key that cannot be opened, counts as missing.
bool ValueExists(const InstallRecordValue& value) {
    RegKey open;
    if (RegOpenKeyExW(RootKey(value.root), W(value.subKey), 0,
                      RegistryAccessRights(false, static_cast<int32_t>(value.view)), open.Receive()) != ERROR_SUCCESS)
        return false;
    return RegQueryValueExW(open.Get(), W(value.valueName), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The view travels as the location's key64 field unchanged; leaving out `valueName` addresses the
// key itself.
RegistryLocation Location(UndoRegistryRoot root, uint32_t view, const std::u16string& subKey,
                          const std::u16string& valueName = std::u16string()) {
    RegistryLocation location;
    location.root = RootKey(root);
    location.subKey = subKey;
    location.valueName = valueName;
    location.key64 = static_cast<int32_t>(view);
    return location;
}

// Only size and digest are compared; the paths are not.
bool SameMeasure(const InstallRecordFile& a, const InstallRecordFile& b) {
    return a.size == b.size && std::equal(a.sha256, a.sha256 + kInstallRecordHashSize, b.sha256);
}

// The decisions of a clean-up: each logged, and handed to the caller
// when it asked for them.
class Notes {
public:
    // `lines` may be null, and then the notes are only logged.
    explicit Notes(std::vector<std::u16string>* lines) : lines_(lines) {}
    void Say(const std::u16string& text) {
        LogText(text);
        if (lines_) lines_->push_back(text);
    }
    // The caller's list gets only the description; the result code goes to the log alone.
    void Fail(const std::u16string& what, ResultCode rc) {
        LogResult(what, rc);
        if (lines_) lines_->push_back(what);
    }

private:
    std::vector<std::u16string>* lines_;
};

// The removals shared by the upgrade's clean-up and the uninstall.

ResultCode RemoveValues(const std::vector<InstallRecordValue>& values, Notes& notes) {
    // Stops at the first real failure; values removed before it stay removed.
    for (const InstallRecordValue& value : values) {
        // A key's default value goes with its key (the value operations
        // take no empty name).
        if (value.valueName.empty()) continue;
        const RegistryLocation location = Location(value.root, value.view, value.subKey, value.valueName);
        const ResultCode rc = DeleteRegistryValue(&location);
        if (IsMissing(rc)) continue;
        if (rc != RESULT_OK) {
            notes.Fail(u"Could not remove registry value " + ValueText(value), rc);
            return rc;
        }
        notes.Say(u"Removed registry value: " + ValueText(value));
    }
    return RESULT_OK;
}

// The key with everything below it; one already gone (or removed with the
// tree of an outer key) is no failure.
ResultCode RemoveKeyTree(const InstallRecordKey& key, Notes& notes) {
    // This deletes the whole tree; RemoveDroppedItems calls it only after KeyIsEmpty found the key
    // empty, while RemoveRecordedItems calls it for every recorded key.
    const RegistryLocation location = Location(key.root, key.view, key.subKey);
    const ResultCode rc = DeleteRegistryTree(&location);
    if (IsMissing(rc)) return RESULT_OK;
    if (rc != RESULT_OK) {
        notes.Fail(u"Could not remove registry key " + KeyText(key), rc);
        return rc;
    }
    notes.Say(u"Removed registry key " + KeyText(key));
    return RESULT_OK;
}

ResultCode RemoveCertificates(const std::vector<InstallRecordCertificate>& certificates, Notes& notes) {
    for (const InstallRecordCertificate& certificate : certificates) {
        // Unlike values and keys, any result other than RESULT_OK stops the removal here,
        // including one saying the certificate is not there.
        const ResultCode rc =
            RemoveCertificateByHash(certificate.location, certificate.storeName, certificate.sha1);
        if (rc != RESULT_OK) {
            notes.Fail(u"Could not remove certificate " + Hex(certificate.sha1) + u" from store " +
                           certificate.storeName,
                       rc);
            return rc;
        }
        notes.Say(u"Removed certificate " + Hex(certificate.sha1) + u" from store " + certificate.storeName);
    }
    return RESULT_OK;
}

ResultCode RemoveTasks(const std::vector<std::u16string>& tasks, Notes& notes) {
    for (const std::u16string& task : tasks) {
        // Any failure of the delete stops the removal of the remaining tasks.
        const ResultCode rc = ManageScheduledTask(task.c_str(), nullptr, nullptr, 0, TASK_COMMAND_DELETE, nullptr);
        if (rc != RESULT_OK) {
            notes.Fail(u"Could not remove scheduled task " + task, rc);
            return rc;
        }
        notes.Say(u"Removed scheduled task: " + task);
    }
    return RESULT_OK;
}

// Deepest first; only an empty directory goes (what a user put there stays
// with its directory).
ResultCode RemoveEmptyDirectories(std::vector<std::u16string> directories, Notes& notes) {
    // `directories` is a copy, so sorting leaves the caller's list as it was. Going deepest first
    // means removing C:\App\bin can leave C:\App empty by the time C:\App is checked.
    SortDeepestFirst(directories);
    for (const std::u16string& directory : directories) {
        // A directory that is already gone is skipped without a note.
        if (!IsDirectory(directory.c_str())) continue;
        if (!DirectoryIsEmpty(directory)) {
            notes.Say(u"Kept directory " + directory + u": not empty");
            continue;
        }
        // The tree delete runs only after the listing found nothing in the directory.
        const ResultCode rc = DeleteDirectoryTree(directory.c_str());
        if (rc != RESULT_OK) {
            notes.Fail(u"Could not remove directory " + directory, rc);
            return rc;
        }
        notes.Say(u"Removed directory " + directory);
    }
    return RESULT_OK;
}

// Shared by the worker threads, where each index is written only by the task for that index.
// `present` holds bytes rather than a vector<bool>, whose packed bits would make writes to
// neighbouring indices race. `stop` is handed to RunParallelWork and set on the first real error.
struct MeasureWork {
    const std::vector<std::u16string>* sources;
    std::vector<InstallRecordFile>* files;
    std::vector<uint8_t> present;
    std::vector<ResultCode> results;
    std::atomic<bool> stop{false};
};

// A missing file leaves `present` at 0 and its result at RESULT_OK: the file is taken as gone, not
// as an error.
void MeasureOne(void* context, size_t index) {
    MeasureWork& work = *static_cast<MeasureWork*>(context);
    if (work.present[index]) return;  // measured as the run wrote it
    InstallRecordFile& file = (*work.files)[index];
    const ResultCode rc = MeasureInstalledFile((*work.sources)[index], file);
    if (rc == RESULT_OK) {
        work.present[index] = 1;
    } else if (!IsMissing(rc)) {
        work.results[index] = rc;
        work.stop = true;
    }
}

// Lists parent before children and appends to `out` without clearing it; the starting directory
// itself is not added.
void CollectDirectories(const std::u16string& path, std::vector<std::u16string>& out, int depth) {
    // A tree deeper than any path can be is a loop the listing should not follow.
    if (depth > 512) return;
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW(W(ExtendedLengthPath(path + u"\\*")), &found));
    if (!find) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
        // A link is no directory the run made its contents of.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
        if (name == u"." || name == u"..") continue;
        const std::u16string child = path + u"\\" + name;
        out.push_back(child);
        CollectDirectories(child, out, depth + 1);
    } while (FindNextFileW(find.Get(), &found));
}

}  // namespace

// No separator is added here, because kRecordsKey already ends in one.
std::u16string InstallRecordKeyPath(const std::u16string& productCode) { return kRecordsKey + productCode; }

// ERR_NOT_FOUND means only that the record's key does not exist. A missing or wrongly typed
// "Parts", or a count of 0 or more than kMaxParts, is ERR_BAD_DATA. `out` is assigned only after
// the record decodes.
ResultCode ReadInstallRecord(const std::u16string& productCode, InstallScope scope, InstallRecord& out) {
    if (productCode.empty()) return ERR_INVALID_PARAMETER;
    RegKey key;
    LSTATUS rc = RegOpenKeyExW(RecordRoot(scope), W(InstallRecordKeyPath(productCode)), 0,
                               RegistryAccessRights(false, 0), key.Receive());
    if (rc == ERROR_FILE_NOT_FOUND) return ERR_NOT_FOUND;
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);

    DWORD parts = 0, type = 0, size = sizeof parts;
    rc = RegQueryValueExW(key.Get(), L"Parts", nullptr, &type, reinterpret_cast<BYTE*>(&parts), &size);
    // ERROR_MORE_DATA here means "Parts" is longer than a DWORD, which is damage rather than a
    // system error.
    if (rc == ERROR_FILE_NOT_FOUND || (rc == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof parts)) ||
        rc == ERROR_MORE_DATA)
        return ERR_BAD_DATA;
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    if (parts == 0 || parts > kMaxParts) return ERR_BAD_DATA;

    std::vector<uint8_t> bytes;
    for (DWORD i = 0; i < parts; ++i) {
        const std::u16string name = PartName(i);
        DWORD partSize = 0;
        // The first query gets only the type and size, so the buffer can be grown before the
        // second query reads the data into it.
        rc = RegQueryValueExW(key.Get(), W(name), nullptr, &type, nullptr, &partSize);
        if (rc == ERROR_FILE_NOT_FOUND) return ERR_BAD_DATA;
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
        // An oversized part is refused before any memory is grown for it.
        if (type != REG_BINARY || partSize > kInstallRecordPartBytes) return ERR_BAD_DATA;
        const size_t at = bytes.size();
        bytes.resize(at + partSize);
        DWORD got = partSize;
        rc = RegQueryValueExW(key.Get(), W(name), nullptr, &type, bytes.data() + at, &got);
        // A part that changed between the two queries is damage as well.
        if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && (got != partSize || type != REG_BINARY)))
            return ERR_BAD_DATA;
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    }
    InstallRecord record;
    const ResultCode decoded = DecodeInstallRecord(bytes.data(), bytes.size(), record);
    if (decoded != RESULT_OK) return decoded;
    out = std::move(record);
    return RESULT_OK;
}

// The parts are written first, then "Parts" is set, and then the stale parts are deleted. Until
// "Parts" is rewritten, a reader sees the old count.
ResultCode WriteInstallRecord(const std::u16string& productCode, InstallScope scope, const InstallRecord& record) {
    if (productCode.empty()) return ERR_INVALID_PARAMETER;
    std::vector<uint8_t> bytes;
    EncodeInstallRecord(record, bytes);
    // A record the reading would refuse is not written.
    if (bytes.size() > static_cast<size_t>(kMaxParts) * kInstallRecordPartBytes) return ERR_INVALID_PARAMETER;
    const HKEY root = RecordRoot(scope);
    const std::u16string path = InstallRecordKeyPath(productCode);

    uint32_t parts = 0;
    // A record of two and a half parts' bytes gives three values, the last holding the remaining
    // half part.
    for (size_t at = 0; at < bytes.size(); at += kInstallRecordPartBytes, ++parts) {
        const DWORD size = static_cast<DWORD>(std::min<size_t>(kInstallRecordPartBytes, bytes.size() - at));
        const ResultCode rc = WriteRegistryValue(root, path, PartName(parts), REG_BINARY, bytes.data() + at, size, 0);
        if (rc != RESULT_OK) return rc;
    }
    RegistryLocation count;
    count.root = root;
    count.subKey = path;
    count.valueName = u"Parts";
    ResultCode rc = WriteRegistryDword(&count, parts);
    if (rc != RESULT_OK) return rc;
    // The parts of a longer record written before.
    for (uint32_t stale = parts; stale < kMaxParts; ++stale) {
        RegistryLocation part = count;
        part.valueName = PartName(stale);
        rc = DeleteRegistryValue(&part);
        if (IsMissing(rc)) break;
        if (rc != RESULT_OK) return rc;
    }
    LogFormat(L"Wrote the install record of %ls: %u files, %u directories, %u registry values, %u parts",
              W(productCode), static_cast<unsigned>(record.files.size()),
              static_cast<unsigned>(record.directories.size()), static_cast<unsigned>(record.registryValues.size()),
              parts);
    return RESULT_OK;
}

// A record that is already gone counts as deleted; the log line is written only when a key was
// really removed.
ResultCode DeleteInstallRecord(const std::u16string& productCode, InstallScope scope) {
    if (productCode.empty()) return ERR_INVALID_PARAMETER;
    RegistryLocation location;
    location.root = RecordRoot(scope);
    location.subKey = InstallRecordKeyPath(productCode);
    const ResultCode rc = DeleteRegistryTree(&location);
    if (IsMissing(rc)) return RESULT_OK;
    if (rc == RESULT_OK) LogText(u"Deleted the install record of " + productCode);
    return rc;
}

ResultCode MeasureInstalledFile(const std::u16string& path, InstallRecordFile& file) {
    // Opened with all sharing allowed, so a file that another process holds open for writing or
    // deleting can still be read.
    UniqueHandle handle(CreateFileW(W(ExtendedLengthPath(path)), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // A missing file returns ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND here, which the callers
    // treat as gone.
    if (!handle) return GetLastError();
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kReadPieceBytes]);
    if (!piece) return ERR_OUT_OF_MEMORY;
    Sha256 hash;
    uint64_t size = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle.Get(), piece.get(), kReadPieceBytes, &got, nullptr)) return GetLastError();
        // A read of zero bytes marks the end of the file. An empty file ends with size 0 and the
        // digest of empty input.
        if (got == 0) break;
        if (!hash.Update(piece.get(), got)) return ERR_FAILED;
        size += got;
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    if (!hash.Finish(digest)) return ERR_FAILED;
    // `file` is changed only once the whole file has been read and hashed, so a failure leaves it
    // as it was.
    file.size = size;
    std::copy(digest, digest + SHA256_DIGEST_SIZE, file.sha256);
    return RESULT_OK;
}

ResultCode MachineRecordProbe::MeasureFiles(const std::vector<std::u16string>& sources,
                                            std::vector<InstallRecordFile>& files, std::vector<bool>& present) {
    MeasureWork work;
    work.sources = &sources;
    work.files = &files;
    work.present.assign(sources.size(), 0);
    work.results.assign(sources.size(), RESULT_OK);
    // What the run's writes measured on their way is not read again, as
    // long as the file is as the write left it (its size and last-write
    // time).
    DrainWriteDigests();
    // Without an active journal, every file is hashed by reading it.
    const ChangeJournal* journal = ActiveChangeJournal();
    for (size_t i = 0; journal && i < sources.size(); ++i) {
        ChangeJournal::WrittenFile written;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!journal->FindWritten(sources[i], written) ||
            !GetFileAttributesExW(W(ExtendedLengthPath(sources[i])), GetFileExInfoStandard, &data))
            continue;
        const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        const uint64_t lastWrite = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                   data.ftLastWriteTime.dwLowDateTime;
        // A file with a different size or last-write time than the journal recorded has changed
        // since the write, so it is measured again by reading.
        if (size != written.size || lastWrite != written.lastWrite) continue;
        files[i].size = size;
        std::copy(written.sha256, written.sha256 + SHA256_DIGEST_SIZE, files[i].sha256);
        work.present[i] = 1;
    }
    RunParallelWork(sources.size(), MeasureOne, &work, &work.stop);
    // The failure returned is that of the lowest failing index, not the first in time; `present`
    // is left unset for the entries after it.
    for (size_t i = 0; i < sources.size(); ++i) {
        if (work.results[i] != RESULT_OK) {
            LogResult(u"Could not measure " + sources[i], work.results[i]);
            return work.results[i];
        }
        present[i] = work.present[i] != 0;
        // Relies on the caller having filled in each entry's path; MeasureOne does not set it.
        if (!present[i]) LogText(u"Not in the install record: " + files[i].path + u" is gone at the end of the run");
    }
    return RESULT_OK;
}

bool MachineRecordProbe::DirectoryExists(const std::u16string& path) { return IsDirectory(path.c_str()); }

// Trailing backslashes are trimmed so children are joined with a single one: "C:\App\" lists
// "C:\App\bin", not "C:\App\\bin".
void MachineRecordProbe::DirectoriesBelow(const std::u16string& path, std::vector<std::u16string>& out) {
    std::u16string base = path;
    while (!base.empty() && base.back() == u'\\') base.pop_back();
    CollectDirectories(base, out, 0);
}

// The same building as BuildInstallRecord, with the probe that looks at the real file system and
// journal.
ResultCode BuildInstallRecordOfRun(const std::vector<UndoRecord>& runRecords, const InstallRecord* previous,
                                   const FileVersion& version, const std::u16string& installDir,
                                   InstallRecord& out) {
    MachineRecordProbe probe;
    return BuildInstallRecord(runRecords, previous, version, installDir, probe, out);
}

// Removes only what the previous record has and the current one does not. A file that cannot be
// read, or that no longer matches its recorded size and digest, is kept and the clean-up goes on.
// A failed delete, and any failure with the other kinds of item, stops it.
ResultCode RemoveDroppedItems(const InstallRecord& previous, const InstallRecord& current,
                              std::vector<std::u16string>* decisions) {
    Notes notes(decisions);
    const InstallRecord dropped = PlanDroppedItems(previous, current);
    for (const InstallRecordFile& file : dropped.files) {
        InstallRecordFile now;
        ResultCode rc = MeasureInstalledFile(file.path, now);
        if (IsMissing(rc)) continue;
        if (rc != RESULT_OK) {
            notes.Fail(u"Kept " + file.path + u": could not be read to compare", rc);
            continue;
        }
        if (!SameMeasure(file, now)) {
            notes.Say(u"Kept " + file.path + u": changed since it was installed");
            continue;
        }
        rc = DeleteFileOrDefer(file.path.c_str());
        if (rc != RESULT_OK) {
            notes.Fail(u"Could not remove " + file.path, rc);
            return rc;
        }
        notes.Say(u"Removed " + file.path + u": no longer part of the product");
    }
    ResultCode rc = RemoveValues(dropped.registryValues, notes);
    if (rc != RESULT_OK) return rc;
    // Unlike an uninstall, a dropped key goes only when it holds no sub-key and no value.
    for (const InstallRecordKey& key : dropped.registryKeys) {
        bool empty = false;
        rc = KeyIsEmpty(key, empty);
        if (IsMissing(rc)) continue;
        if (rc != RESULT_OK) {
            notes.Fail(u"Could not look into registry key " + KeyText(key), rc);
            return rc;
        }
        if (!empty) {
            notes.Say(u"Kept registry key " + KeyText(key) + u": not empty");
            continue;
        }
        rc = RemoveKeyTree(key, notes);
        if (rc != RESULT_OK) return rc;
    }
    rc = RemoveCertificates(dropped.certificates, notes);
    if (rc != RESULT_OK) return rc;
    rc = RemoveTasks(dropped.tasks, notes);
    if (rc != RESULT_OK) return rc;
    return RemoveEmptyDirectories(dropped.directories, notes);
}

// Removes every recorded file that exists, without comparing it to its recorded measure. Recorded
// keys go with their whole trees whatever they hold.
ResultCode RemoveRecordedItems(const InstallRecord& record, std::vector<std::u16string>* decisions) {
    Notes notes(decisions);
    for (const InstallRecordFile& file : record.files) {
        if (!FileExists(file.path)) continue;
        const ResultCode rc = DeleteFileOrDefer(file.path.c_str());
        if (rc != RESULT_OK) {
            notes.Fail(u"Could not remove " + file.path, rc);
            return rc;
        }
        notes.Say(u"Removed " + file.path);
    }
    ResultCode rc = RemoveValues(record.registryValues, notes);
    if (rc != RESULT_OK) return rc;
    for (const InstallRecordKey& key : record.registryKeys) {
        rc = RemoveKeyTree(key, notes);
        if (rc != RESULT_OK) return rc;
    }
    rc = RemoveCertificates(record.certificates, notes);
    if (rc != RESULT_OK) return rc;
    rc = RemoveTasks(record.tasks, notes);
    if (rc != RESULT_OK) return rc;
    return RemoveEmptyDirectories(record.directories, notes);
}

// Appends to `differences` and returns only the number it added; entries already there are neither
// logged nor counted. Recorded keys, certificates and tasks are not checked.
uint32_t VerifyInstallRecord(const InstallRecord& record, std::vector<std::u16string>& differences) {
    const size_t before = differences.size();
    for (const InstallRecordFile& file : record.files) {
        InstallRecordFile now;
        const ResultCode rc = MeasureInstalledFile(file.path, now);
        // A missing file, a file that cannot be read and a changed file each get their own kind of
        // entry.
        if (IsMissing(rc))
            differences.push_back(u"Missing: " + file.path);
        else if (rc != RESULT_OK)
            differences.push_back(u"Unreadable: " + file.path);
        else if (!SameMeasure(file, now))
            differences.push_back(u"Changed: " + file.path);
    }
    for (const std::u16string& directory : record.directories)
        if (!IsDirectory(directory.c_str())) differences.push_back(u"Missing directory: " + directory);
    for (const InstallRecordValue& value : record.registryValues)
        if (!ValueExists(value)) differences.push_back(u"Missing registry value: " + ValueText(value));
    for (size_t i = before; i < differences.size(); ++i) LogText(differences[i]);
    const uint32_t count = static_cast<uint32_t>(differences.size() - before);
    LogFormat(L"Verified the install record: %u difference(s)", static_cast<unsigned>(count));
    return count;
}

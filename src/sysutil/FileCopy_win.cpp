#include <windows.h>

#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "sysutil/ChangeJournal.h"
#include "sysutil/FileUtils.h"
#include "sysutil/FileUtilsCommon_win.h"
#include "sysutil/Handles.h"
#include "sysutil/ProcessUtils.h"
#include "sysutil/TemporaryItems.h"
#include "sysutil/WriteDigests.h"

using namespace fileutil;

namespace {

// True when the file name's extension (from the last '.' of its last
// component) is ".exe" in any case.
bool IsExecutableName(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/') {
            name = p + 1;
        }
    }
    const wchar_t* dot = wcsrchr(name, L'.');
    return dot != nullptr && _wcsicmp(dot, L".exe") == 0;
}

// "<target><tag>" and eight hexadecimal digits from the system's random
// generator: the name of a side file (the new file waiting for its place,
// the old one waiting for its deletion) that no other program can know
// ahead and put something under. The tags tell an administrator what a
// left-over file is: "_New_" the new file, "_Discard_" the old one.
std::wstring SideName(const wchar_t* target, const wchar_t* tag) {
    static LONG fallback = 0;
    uint32_t value = 0;
    if (!DrawSystemRandom(value)) {
        // Never expected; the names then still differ from one try to the next.
        value = GetTickCount() * 2654435761u ^ GetCurrentProcessId() ^
                static_cast<ULONG>(InterlockedIncrement(&fallback)) * 40503u;
    }
    std::wstring name = target;
    name += tag;
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) name.push_back(kDigits[(value >> shift) & 0xF]);
    return name;
}

// How many names a side file is given before the name's error counts: each
// is new, so another only follows when something took the one before.
constexpr int kSideNameTries = 8;

// Writes `size` bytes at once. The system's error of a write that fails
// (ERROR_DISK_FULL among them, as it is); a write that takes fewer bytes
// than it was given has met the end of the volume's space: ERROR_DISK_FULL.
ResultCode WriteAll(HANDLE file, const uint8_t* bytes, DWORD size) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) return LastError();
    return written == size ? RESULT_OK : static_cast<ResultCode>(ERROR_DISK_FULL);
}

bool NameTaken(ResultCode error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// A write's bytes measured on their way to the file: their number here,
// their SHA-256 on the digests' own thread (sysutil/WriteDigests.h). `ok`
// is false when the source could not be measured (a copy the system makes
// from a file on disk).
struct WriteMeasure {
    uint64_t size = 0;
    bool ok = true;
    void Add(const uint8_t* bytes, size_t count) {
        if (ok) AddWriteDigest(bytes, count);
        size += count;
    }
};

// Where the new file's bytes come from: a file on disk, or bytes in memory
// (an entry of the installer's own package).
class CopySource {
public:
    virtual ~CopySource() = default;
    // 0 when there is a file to copy; ERROR_FILE_NOT_FOUND when there is
    // none, ERR_INVALID_PARAMETER when the source is a directory.
    virtual ResultCode Check() const = 0;
    // Writes the bytes to `target`, replacing a file there unless
    // `failIfExists`, measuring them into `measure` when it is given. 0 or
    // the system's error; no partial file is left.
    virtual ResultCode WriteTo(const char16_t* target, bool failIfExists, WriteMeasure* measure) const = 0;
    virtual ResultCode Version(FileVersion& version) const = 0;
    // Whether the version is read from the new file made next to the
    // target rather than from the source itself.
    virtual bool VersionFromCopy() const { return false; }
};

class FileSource : public CopySource {
public:
    explicit FileSource(const char16_t* path) : path_(path) {}
    ResultCode Check() const override {
        const DWORD attributes = GetFileAttributesW(Extended(Wide(path_)).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return ERROR_FILE_NOT_FOUND;
        }
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERR_INVALID_PARAMETER : RESULT_OK;
    }
    ResultCode WriteTo(const char16_t* target, bool failIfExists, WriteMeasure* measure) const override {
        if (measure) measure->ok = false;
        return CurrentFileSteps().copyFile(path_, target, failIfExists);
    }
    ResultCode Version(FileVersion& version) const override {
        return ReadFileVersion(path_, version);
    }

private:
    const char16_t* path_;
};

class BytesSource : public CopySource {
public:
    BytesSource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    ResultCode Check() const override { return RESULT_OK; }
    ResultCode WriteTo(const char16_t* target16, bool failIfExists, WriteMeasure* measure) const override {
        const std::wstring target = Extended(Wide(target16));
        // A new file made here takes the access rights its directory hands
        // down, as a copied file does.
        UniqueHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr,
                                      failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return LastError();
        }
        // Large pieces, each well below what one call can take.
        const size_t kPiece = 8u << 20;
        for (size_t done = 0; done < size_;) {
            const DWORD piece = static_cast<DWORD>(size_ - done < kPiece ? size_ - done : kPiece);
            const ResultCode error = WriteAll(file.Get(), bytes_ + done, piece);
            if (error != RESULT_OK) {
                // Like a failed copy, a failed write leaves no half file.
                file.Reset();
                DeleteFileW(target.c_str());
                return error;
            }
            if (measure) measure->Add(bytes_ + done, piece);
            done += piece;
        }
        return RESULT_OK;
    }
    ResultCode Version(FileVersion& version) const override {
        return ReadImageVersion(bytes_, size_, version);
    }

private:
    const uint8_t* bytes_;
    size_t size_;
};

// Writes the pieces of a source that is no block in memory.
class PiecesSource : public CopySource {
public:
    explicit PiecesSource(const PieceSource& source) : source_(source) {}
    ResultCode Check() const override { return RESULT_OK; }
    ResultCode WriteTo(const char16_t* target16, bool failIfExists, WriteMeasure* measure) const override {
        const std::wstring target = Extended(Wide(target16));
        UniqueHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr,
                                      failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return LastError();
        }
        ResultCode error = RESULT_OK;
        const bool read = source_.Pieces([&](const uint8_t* bytes, size_t size) {
            if (measure) measure->Add(bytes, size);
            while (size > 0) {
                const DWORD piece = static_cast<DWORD>(size < (8u << 20) ? size : (8u << 20));
                error = WriteAll(file.Get(), bytes, piece);
                if (error != RESULT_OK) return false;
                bytes += piece;
                size -= piece;
            }
            return true;
        });
        if (!read) {
            file.Reset();
            DeleteFileW(target.c_str());
            return error != RESULT_OK ? error : static_cast<ResultCode>(ERROR_READ_FAULT);
        }
        return RESULT_OK;
    }
    ResultCode Version(FileVersion&) const override { return ERR_BAD_DATA; }
    bool VersionFromCopy() const override { return true; }

private:
    const PieceSource& source_;
};

// True when the source is older than the target by their version
// resources; a file whose version cannot be read is never "older".
bool SourceIsOlder(const CopySource& source, const char16_t* target) {
    FileVersion sourceVersion;
    FileVersion targetVersion;
    if (source.Version(sourceVersion) != RESULT_OK ||
        ReadFileVersion(target, targetVersion) != RESULT_OK) {
        return false;
    }
    return CompareVersions(sourceVersion, targetVersion) < 0;
}

// Tells the journal (once the digest is done) what the write left in
// `target`, with the file's last-write time as it is now (a later change
// shows in it).
void NoteMeasuredWrite(ChangeJournal& journal, const char16_t* target, const WriteMeasure& measure) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!measure.ok || !GetFileAttributesExW(Extended(Wide(target)).c_str(), GetFileExInfoStandard, &data)) {
        AbandonWriteDigest();
        return;
    }
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size != measure.size) {
        AbandonWriteDigest();
        return;
    }
    const uint64_t lastWrite = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                               data.ftLastWriteTime.dwLowDateTime;
    EndWriteDigest(&journal, target, size, lastWrite);
}

// One rename through the file steps; false with the error in
// GetLastError.
bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
    const ResultCode rc = CurrentFileSteps().moveFile(FromWide(from).c_str(), FromWide(to).c_str(), flags);
    SetLastError(rc);
    return rc == RESULT_OK;
}

// Moves `target` aside to a fresh discard name (a rename never replaces a
// file there). The name in `discard`; false with the error of the last try.
bool MoveAside(const std::wstring& target, std::wstring& discard) {
    for (int i = 0; i < kSideNameTries; ++i) {
        discard = SideName(target.c_str(), L"_Discard_");
        if (Move(target, discard, 0)) return true;
        if (!NameTaken(GetLastError())) return false;
    }
    return false;
}

// Records the new file `staged` to replace `target` at the next restart.
bool ReplaceAtRestart(const std::wstring& staged, const std::wstring& target) {
    return ScheduleAtRestart(Extended(staged.c_str()).c_str(), Extended(target.c_str()).c_str(),
                             MOVEFILE_REPLACE_EXISTING);
}

// Puts the new file `staged` (a copy of the source next to the target) in
// the place of the existing `target`. Every step leaves either the old or
// the new file under the target's name, or the old one there with the new
// one recorded to replace it at the next restart. `restored` is set when
// the swap failed with the old file back in its place (the caller then
// gives it back its attributes).
ResultCode SwapIn(const std::wstring& staged, const std::wstring& target, bool& restored) {
    restored = false;
    // The plain way: one replacing rename, tried again while another
    // program holds the target for a moment.
    if (RetryWhileShared([&] { return Move(staged, target, MOVEFILE_REPLACE_EXISTING); })) {
        return RESULT_OK;
    }

    // In use but renameable (a running program or a loaded DLL): the old
    // file steps aside and is deleted at the next restart.
    std::wstring discard;
    if (MoveAside(target, discard)) {
        if (Move(staged, target, 0)) {
            ScheduleAtRestart(Extended(discard.c_str()).c_str(), nullptr);
            return RESULT_OK;
        }
        const ResultCode error = LastError();
        // The old file goes back; the new one is not wanted without its place.
        if (Move(discard, target, 0)) {
            DeleteFileW(Extended(staged.c_str()).c_str());
            restored = true;
            return error;
        }
        // Neither goes in: the name must not stay empty, nor the new file
        // be lost. A copy of the old file holds the name until the next
        // restart, which puts the new one there and deletes the old.
        CurrentFileSteps().copyFile(FromWide(discard).c_str(), FromWide(target).c_str(), true);
        if (!ReplaceAtRestart(staged, target)) {
            // Nothing is deleted: both files stay for an administrator.
            return LastError();
        }
        ScheduleAtRestart(Extended(discard.c_str()).c_str(), nullptr);
        return RESULT_OK;
    }

    // Held so that it cannot even be renamed: the new file replaces it at
    // the next restart.
    if (!ReplaceAtRestart(staged, target)) {
        const ResultCode error = LastError();
        DeleteFileW(Extended(staged.c_str()).c_str());
        restored = true;
        return error;
    }
    return RESULT_OK;
}

// Writes the source to a fresh "<target>_New_<random>" that did not exist
// before. The name in `staged`; 0 or the write's error.
ResultCode Stage(const CopySource& source, const char16_t* target16, std::wstring& staged) {
    ResultCode copied = ERR_FAILED;
    for (int i = 0; i < kSideNameTries; ++i) {
        staged = SideName(Wide(target16), L"_New_");
        copied = source.WriteTo(FromWide(staged).c_str(), true, nullptr);
        if (!NameTaken(copied)) return copied;
    }
    return copied;
}

ResultCode PutFileReplacing(const CopySource& source, const char16_t* target16,
                            bool compareVersions) {
    // What undoes the write is saved before anything reaches the target,
    // also for a target in use whose replacement waits for the restart.
    const ResultCode saved = SaveFileBeforeChange(target16, UNDO_CHANGE_WRITE);
    if (saved != RESULT_OK) {
        return saved;
    }
    // A note of an earlier write of the run to this target is worthless
    // from here on.
    ChangeJournal* journal = ActiveChangeJournal();
    ForgetWriteDigest(journal, target16);
    // Most targets do not exist yet: one plain write that refuses to
    // overwrite settles them without looking at either path first. Any
    // failure (a target that exists, a missing source, a directory) takes
    // the careful way below, which also gives the answer. Inside a
    // transaction the bytes are measured on their way, for the install
    // record.
    WriteMeasure measure;
    const bool measuring = journal && BeginWriteDigest();
    if (source.WriteTo(target16, true, measuring ? &measure : nullptr) == RESULT_OK) {
        if (measuring) NoteMeasuredWrite(*journal, target16, measure);
        return RESULT_OK;
    }
    if (measuring) AbandonWriteDigest();
    const ResultCode checked = source.Check();
    if (checked != RESULT_OK) {
        return checked;
    }
    const std::wstring target = Extended(Wide(target16));
    const DWORD targetAttributes = GetFileAttributesW(target.c_str());
    if (targetAttributes == INVALID_FILE_ATTRIBUTES) {
        // Nothing to lose: the copy goes straight to the target.
        return source.WriteTo(target16, false, nullptr);
    }
    if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERR_INVALID_PARAMETER;
    }
    const bool compareCopy = compareVersions && source.VersionFromCopy();
    if (compareVersions && !compareCopy && SourceIsOlder(source, target16)) {
        return RESULT_OK;
    }
    // The new file is made complete next to the target first, so that a
    // copy that fails (a full disk, no access) leaves the target untouched
    // (and a program running from it running). A file that the write
    // leaves (none, as a rule) is not one it made unless it wrote it.
    std::wstring staged;
    const ResultCode copied = Stage(source, target16, staged);
    if (copied != RESULT_OK) {
        if (!NameTaken(copied)) DeleteFileW(Extended(staged.c_str()).c_str());
        return copied;
    }
    if (compareCopy) {
        const std::u16string stagedPath = FromWide(staged);
        if (SourceIsOlder(FileSource(stagedPath.c_str()), target16)) {
            DeleteFileW(Extended(staged.c_str()).c_str());
            return RESULT_OK;
        }
    }
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (IsExecutableName(Wide(target16))) {
        KillProcessesByPath(target16);
    }
    bool restored = false;
    const ResultCode swapped = SwapIn(staged, Wide(target16), restored);
    // The old file stays: as it was, read-only or hidden included.
    if (restored) SetFileAttributesW(target.c_str(), targetAttributes);
    return swapped;
}

}  // namespace

ResultCode CopyFileReplacing(const char16_t* source, const char16_t* target,
                             bool compareVersions) {
    if (IsEmpty(source) || IsEmpty(target)) {
        return ERR_INVALID_PARAMETER;
    }
    return PutFileReplacing(FileSource(source), target, compareVersions);
}

ResultCode WriteBytesReplacing(const uint8_t* bytes, size_t size, const char16_t* target,
                               bool compareVersions) {
    if ((bytes == nullptr && size != 0) || IsEmpty(target)) {
        return ERR_INVALID_PARAMETER;
    }
    return PutFileReplacing(BytesSource(bytes, size), target, compareVersions);
}

ResultCode WritePiecesReplacing(const PieceSource& source, const char16_t* target, bool compareVersions) {
    if (IsEmpty(target)) {
        return ERR_INVALID_PARAMETER;
    }
    return PutFileReplacing(PiecesSource(source), target, compareVersions);
}

#include <windows.h>

#include <cwchar>
#include <string>

#include "sysutil/FileUtils.h"
#include "sysutil/FileUtilsCommon_win.h"
#include "sysutil/Handles.h"
#include "sysutil/ProcessUtils.h"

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

// The first "<target>_Discard_<n>" that names nothing, n from 1 upward.
std::wstring FreeDiscardName(const wchar_t* target) {
    for (unsigned n = 1;; ++n) {
        std::wstring name = target;
        name += L"_Discard_";
        name += std::to_wstring(n);
        if (!PathExists(name.c_str())) {
            return name;
        }
    }
}

// Where the new file's bytes come from: a file on disk, or bytes in memory
// (an entry of the installer's own package).
class CopySource {
public:
    virtual ~CopySource() = default;
    // 0 when there is a file to copy; ERROR_FILE_NOT_FOUND when there is
    // none, ERR_INVALID_PARAMETER when the source is a directory.
    virtual ResultCode Check() const = 0;
    // Writes the bytes to `target`, replacing a file there unless
    // `failIfExists`. FALSE with the system's error set.
    virtual BOOL WriteTo(const wchar_t* target, bool failIfExists) const = 0;
    virtual ResultCode Version(FileVersion& version) const = 0;
};

class FileSource : public CopySource {
public:
    explicit FileSource(const char16_t* path) : path_(path) {}
    ResultCode Check() const override {
        const DWORD attributes = GetFileAttributesW(Wide(path_));
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return ERROR_FILE_NOT_FOUND;
        }
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERR_INVALID_PARAMETER : RESULT_OK;
    }
    BOOL WriteTo(const wchar_t* target, bool failIfExists) const override {
        return CopyFileW(Wide(path_), target, failIfExists ? TRUE : FALSE);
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
    BOOL WriteTo(const wchar_t* target, bool failIfExists) const override {
        // A new file made here takes the access rights its directory hands
        // down, as a copied file does.
        UniqueHandle file(CreateFileW(target, GENERIC_WRITE, 0, nullptr,
                                      failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return FALSE;
        }
        // Large pieces, each well below what one call can take.
        const size_t kPiece = 8u << 20;
        for (size_t done = 0; done < size_;) {
            const DWORD piece = static_cast<DWORD>(size_ - done < kPiece ? size_ - done : kPiece);
            DWORD written = 0;
            if (!WriteFile(file.Get(), bytes_ + done, piece, &written, nullptr) || written != piece) {
                // Like a failed copy, a failed write leaves no half file.
                const DWORD error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
                file.Reset();
                DeleteFileW(target);
                SetLastError(error);
                return FALSE;
            }
            done += piece;
        }
        return TRUE;
    }
    ResultCode Version(FileVersion& version) const override {
        return ReadImageVersion(bytes_, size_, version);
    }

private:
    const uint8_t* bytes_;
    size_t size_;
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

// The target could be neither deleted nor moved aside: rename it to a
// discard name and write the new file in its place, or, when even the
// rename fails, leave the new file under the discard name to take the
// target's place at the next restart.
ResultCode ReplaceInUse(const CopySource& source, const wchar_t* target) {
    const std::wstring discard = FreeDiscardName(target);
    if (MoveFileExW(target, discard.c_str(), 0)) {
        ScheduleAtRestart(discard.c_str(), nullptr);
        if (!source.WriteTo(target, false)) {
            return LastError();
        }
        return RESULT_OK;
    }
    if (!source.WriteTo(discard.c_str(), false)) {
        return LastError();
    }
    if (!ScheduleAtRestart(target, nullptr)) {
        return LastError();
    }
    if (!ScheduleAtRestart(discard.c_str(), target)) {
        return LastError();
    }
    return RESULT_OK;
}

ResultCode PutFileReplacing(const CopySource& source, const char16_t* target16,
                            bool compareVersions) {
    const wchar_t* target = Wide(target16);
    // Most targets do not exist yet: one plain write that refuses to
    // overwrite settles them without looking at either path first. Any
    // failure (a target that exists, a missing source, a directory) takes
    // the careful way below, which also gives the answer.
    if (source.WriteTo(target, true)) {
        return RESULT_OK;
    }
    const ResultCode checked = source.Check();
    if (checked != RESULT_OK) {
        return checked;
    }
    const DWORD targetAttributes = GetFileAttributesW(target);
    if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
        if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            return ERR_INVALID_PARAMETER;
        }
        if (compareVersions && SourceIsOlder(source, target16)) {
            return RESULT_OK;
        }
        SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
        if (IsExecutableName(target)) {
            KillProcessesByPath(target16);
        }
        DeleteFileOrDefer(target16);
        if (PathExists(target)) {
            return ReplaceInUse(source, target);
        }
    }
    if (!source.WriteTo(target, false)) {
        return LastError();
    }
    return RESULT_OK;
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

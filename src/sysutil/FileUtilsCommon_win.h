#pragma once
// Small pieces shared by the file-system utilities' Windows sources.
#include <windows.h>

#include <string>

#include "ResultCode.h"
#include "sysutil/FileUndo.h"
#include "sysutil/FileUtils.h"
#include "platform/LongPath.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 is wchar_t on Windows");

namespace fileutil {

inline const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

inline std::u16string FromWide(const std::wstring& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.c_str()), text.size());
}

inline bool IsEmpty(const char16_t* text) {
    return text == nullptr || text[0] == u'\0';
}

// The error of the system call that just failed. A call that fails without
// setting one still must not read as success.
inline ResultCode LastError() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ERR_FAILED;
}

inline bool PathExists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

inline bool IsDirectoryPath(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Records an operation for the next restart: the deletion of `path` when
// `newPath` is null, else its move to `newPath` (`flags` added). What takes
// it off the list again is saved first; false with the error set when that
// or the recording fails.
inline bool ScheduleAtRestart(const wchar_t* path, const wchar_t* newPath, DWORD flags = 0) {
    const ResultCode noted = NoteRestartOperation(reinterpret_cast<const char16_t*>(path),
                                                  newPath ? reinterpret_cast<const char16_t*>(newPath) : u"");
    if (noted != RESULT_OK) {
        SetLastError(noted);
        return false;
    }
    return MoveFileExW(path, newPath, MOVEFILE_DELAY_UNTIL_REBOOT | flags) != FALSE;
}

// `path` as the system's file functions take it at any length (see
// ExtendedLengthPath).
inline std::wstring Extended(const wchar_t* path) {
    const std::u16string text(reinterpret_cast<const char16_t*>(path));
    const std::u16string extended = ExtendedLengthPath(text);
    return std::wstring(reinterpret_cast<const wchar_t*>(extended.c_str()), extended.size());
}

// The steps in use (SetFileSteps), every member set.
const FileSteps& CurrentFileSteps();

// True for the errors of a file that another program holds open without
// delete sharing: a sharing or lock violation, or, as the target of a
// replacing rename, access denied.
inline bool IsHeldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Runs `operation` (answering a BOOL with GetLastError set on failure) up to
// kSharingTries times while it fails because another program may hold the
// file, waiting kSharingRetryMilliseconds between tries. The last answer
// comes back, with its error. (A file that is denied for good costs the
// waits once before it is left to the next restart.)
template <typename Operation>
bool RetryWhileShared(Operation operation) {
    for (int attempt = 1;; ++attempt) {
        if (operation()) return true;
        const DWORD error = GetLastError();
        if (!IsHeldByAnother(error) || attempt >= kSharingTries) {
            SetLastError(error);
            return false;
        }
        CurrentFileSteps().waitBeforeRetry(kSharingRetryMilliseconds);
    }
}

}  // namespace fileutil

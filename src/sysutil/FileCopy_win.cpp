#include <windows.h>

#include <cwchar>
#include <string>

#include "sysutil/FileUtils.h"
#include "sysutil/FileUtilsCommon_win.h"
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

// The first "<target><tag><n>" that names nothing, n from 1 upward. The
// tags tell an administrator what a left-over file is: "_New_" holds the
// new file waiting for its place, "_Discard_" the old one waiting for its
// deletion.
std::wstring FreeSideName(const wchar_t* target, const wchar_t* tag) {
    for (unsigned n = 1;; ++n) {
        std::wstring name = target;
        name += tag;
        name += std::to_wstring(n);
        if (!PathExists(Extended(name.c_str()).c_str())) {
            return name;
        }
    }
}

// True when the source is older than the target by their version
// resources; a file whose version cannot be read is never "older".
bool SourceIsOlder(const char16_t* source, const char16_t* target) {
    FileVersion sourceVersion;
    FileVersion targetVersion;
    if (ReadFileVersion(source, sourceVersion) != RESULT_OK ||
        ReadFileVersion(target, targetVersion) != RESULT_OK) {
        return false;
    }
    return CompareVersions(sourceVersion, targetVersion) < 0;
}

bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
    return MoveFileExW(Extended(from.c_str()).c_str(), Extended(to.c_str()).c_str(), flags) != FALSE;
}

// Puts the new file `staged` (a copy of the source next to the target) in
// the place of the existing `target`. Every step leaves either the old or
// the new file under the target's name, or the old one there with the new
// one recorded to replace it at the next restart.
ResultCode SwapIn(const std::wstring& staged, const std::wstring& target) {
    // The plain way: one replacing rename, tried again while another
    // program holds the target for a moment.
    if (RetryWhileShared([&] { return Move(staged, target, MOVEFILE_REPLACE_EXISTING); })) {
        return RESULT_OK;
    }

    // In use but renameable (a running program or a loaded DLL): the old
    // file steps aside and is deleted at the next restart.
    const std::wstring discard = FreeSideName(target.c_str(), L"_Discard_");
    if (Move(target, discard, 0)) {
        if (Move(staged, target, 0)) {
            ScheduleAtRestart(Extended(discard.c_str()).c_str(), nullptr);
            return RESULT_OK;
        }
        const ResultCode error = LastError();
        // The old file goes back; the new one is not wanted without its place.
        Move(discard, target, 0);
        DeleteFileW(Extended(staged.c_str()).c_str());
        return error;
    }

    // Held so that it cannot even be renamed: the new file replaces it at
    // the next restart.
    if (!MoveFileExW(Extended(staged.c_str()).c_str(), Extended(target.c_str()).c_str(),
                     MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        const ResultCode error = LastError();
        DeleteFileW(Extended(staged.c_str()).c_str());
        return error;
    }
    return RESULT_OK;
}

}  // namespace

ResultCode CopyFileReplacing(const char16_t* source16, const char16_t* target16,
                             bool compareVersions) {
    if (IsEmpty(source16) || IsEmpty(target16)) {
        return ERR_INVALID_PARAMETER;
    }
    const std::wstring source = Extended(Wide(source16));
    const std::wstring target = Extended(Wide(target16));
    const DWORD sourceAttributes = GetFileAttributesW(source.c_str());
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERR_INVALID_PARAMETER;
    }
    const FileSteps& steps = CurrentFileSteps();
    const DWORD targetAttributes = GetFileAttributesW(target.c_str());
    if (targetAttributes == INVALID_FILE_ATTRIBUTES) {
        // Nothing to lose: the copy goes straight to the target.
        return steps.copyFile(source16, target16);
    }
    if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERR_INVALID_PARAMETER;
    }
    if (compareVersions && SourceIsOlder(source16, target16)) {
        return RESULT_OK;
    }
    // The new file is made complete next to the target first, so that a
    // copy that fails (a full disk, no access) leaves the target untouched
    // (and a program running from it running).
    const std::wstring staged = FreeSideName(Wide(target16), L"_New_");
    const ResultCode copied = steps.copyFile(source16, FromWide(staged).c_str());
    if (copied != RESULT_OK) {
        DeleteFileW(Extended(staged.c_str()).c_str());
        return copied;
    }
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (IsExecutableName(Wide(target16))) {
        KillProcessesByPath(target16);
    }
    return SwapIn(staged, Wide(target16));
}

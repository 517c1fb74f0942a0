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

// The target could be neither deleted nor moved aside: rename it to a
// discard name and write the new file in its place, or, when even the
// rename fails, leave the new file under the discard name to take the
// target's place at the next restart.
ResultCode ReplaceInUse(const wchar_t* source, const wchar_t* target) {
    const std::wstring discard = FreeDiscardName(target);
    if (MoveFileExW(target, discard.c_str(), 0)) {
        ScheduleAtRestart(discard.c_str(), nullptr);
        if (!CopyFileW(source, target, FALSE)) {
            return LastError();
        }
        return RESULT_OK;
    }
    if (!CopyFileW(source, discard.c_str(), FALSE)) {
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

}  // namespace

ResultCode CopyFileReplacing(const char16_t* source16, const char16_t* target16,
                             bool compareVersions) {
    if (IsEmpty(source16) || IsEmpty(target16)) {
        return ERR_INVALID_PARAMETER;
    }
    const wchar_t* source = Wide(source16);
    const wchar_t* target = Wide(target16);
    const DWORD sourceAttributes = GetFileAttributesW(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERR_INVALID_PARAMETER;
    }
    const DWORD targetAttributes = GetFileAttributesW(target);
    if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
        if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            return ERR_INVALID_PARAMETER;
        }
        if (compareVersions && SourceIsOlder(source16, target16)) {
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
    if (!CopyFileW(source, target, FALSE)) {
        return LastError();
    }
    return RESULT_OK;
}

#include <windows.h>

#include <cwchar>
#include <string>

#include "sysutil/FileUtils.h"
#include "sysutil/FileUtilsCommon_win.h"
#include "sysutil/TemporaryItems.h"

using namespace fileutil;

namespace {

// "<dir>_@%08X.tmp": the parking name of a file deleted at the next restart.
std::u16string ParkedFileName(const std::u16string& dir, uint32_t number) {
    static const char digits[] = "0123456789ABCDEF";
    std::u16string name = dir + u"_@";
    for (int shift = 28; shift >= 0; shift -= 4) name.push_back(static_cast<char16_t>(digits[(number >> shift) & 15]));
    return name + u".tmp";
}

// Where a file that cannot be deleted is parked until the next restart: the
// Windows TEMP directory for files on the Windows drive, else the root of
// the file's own drive (or of the running program's drive), so that moving
// it there stays on one volume.
std::wstring ParkingDirectory(const wchar_t* path) {
    // A path in the long form names its drive after the prefix.
    if (wcsncmp(path, L"\\\\?\\", 4) == 0 && path[4] != L'\0' && path[5] == L':') {
        path += 4;
    }
    wchar_t windowsDir[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windowsDir, MAX_PATH);
    if (length > 0 && length < MAX_PATH && path[0] == windowsDir[0]) {
        return std::wstring(windowsDir, length) + L"\\TEMP\\";
    }
    wchar_t drive = path[0];
    if (path[1] != L':') {
        wchar_t self[MAX_PATH] = {};
        const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
        drive = selfLength > 0 ? self[0] : L'C';
    }
    std::wstring root;
    root.push_back(drive);
    root += L":\\";
    return root;
}

}  // namespace

ResultCode DeleteFileOrDefer(const char16_t* path16) {
    if (IsEmpty(path16) || std::char_traits<char16_t>::length(path16) < 4) {
        return ERR_INVALID_PARAMETER;
    }
    const ResultCode saved = SaveFileBeforeChange(path16, UNDO_CHANGE_REMOVE);
    if (saved != RESULT_OK) {
        return saved;
    }
    const std::wstring extended = Extended(Wide(path16));
    const wchar_t* path = extended.c_str();
    // Most files go with one plain deletion. Only when that fails (a
    // missing or read-only file, a directory, a file in use) is the path
    // looked at and the careful way below taken.
    if (DeleteFileW(path)) {
        return RESULT_OK;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return RESULT_OK;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERR_INVALID_PARAMETER;
    }
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    // A program that holds the file for a moment is given the chance to
    // let it go before anything is left to the next restart.
    if (RetryWhileShared([&] { return DeleteFileW(path) != FALSE; })) {
        return RESULT_OK;
    }

    // In use: move it out of the way now, or at the next restart, and have
    // the parked file deleted at the next restart. Pending operations run in
    // the order recorded, so a file moved at restart is moved before the
    // deletion of its parking name.
    const std::wstring parking = ParkingDirectory(Wide(path16));
    // Reserved as every temporary item is: a random name, fail-if-exists.
    std::u16string parked;
    const ResultCode reserved = CreateTemporaryItem(TemporaryItemKind::File, FromWide(parking), ParkedFileName, nullptr, parked);
    if (reserved != RESULT_OK) {
        return reserved;
    }
    const wchar_t* parkedName = reinterpret_cast<const wchar_t*>(parked.c_str());
    if (!MoveFileExW(path, parkedName, MOVEFILE_REPLACE_EXISTING)) {
        if (!DeleteFileW(parkedName)) {
            return LastError();
        }
        if (!ScheduleAtRestart(path, parkedName)) {
            return LastError();
        }
    }
    if (!ScheduleAtRestart(parkedName, nullptr)) {
        return LastError();
    }
    return RESULT_OK;
}

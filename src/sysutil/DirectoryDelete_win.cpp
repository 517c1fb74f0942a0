#include <windows.h>

#include <string>

#include "sysutil/FileUtils.h"
#include "sysutil/FileUtilsCommon_win.h"
#include "sysutil/Handles.h"

using namespace fileutil;

namespace {

// `directory` plus one backslash plus `name`, without doubling a backslash
// the directory already ends with.
std::wstring ChildPath(const std::wstring& directory, const wchar_t* name) {
    std::wstring child = directory;
    if (child.empty() || child.back() != L'\\') {
        child.push_back(L'\\');
    }
    child += name;
    return child;
}

ResultCode DeleteTree(const std::wstring& given) {
    const std::wstring path = Extended(given.c_str());
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return RESULT_OK;
    }
    ResultCode result = RESULT_OK;
    // A junction or directory link is removed as a link: walking into it
    // would delete files that live elsewhere.
    const bool walk = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (walk) {
        WIN32_FIND_DATAW entry;
        FindHandle listing(FindFirstFileW(ChildPath(path, L"*").c_str(), &entry));
        if (!listing) {
            result = LastError();
        } else {
            do {
                const wchar_t* name = entry.cFileName;
                if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) {
                    continue;
                }
                const std::wstring child = ChildPath(path, name);
                // An entry that cannot go now is left to the next restart;
                // it does not stop the walk.
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    DeleteTree(child);
                } else {
                    DeleteFileOrDefer(FromWide(child).c_str());
                }
            } while (FindNextFileW(listing.Get(), &entry));
        }
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!RemoveDirectoryW(path.c_str())) {
        if (!ScheduleAtRestart(path.c_str(), nullptr)) {
            result = LastError();
        }
    }
    return result;
}

}  // namespace

ResultCode DeleteDirectoryTree(const char16_t* path) {
    if (path == nullptr) {
        return ERR_INVALID_PARAMETER;
    }
    return DeleteTree(Wide(path));
}

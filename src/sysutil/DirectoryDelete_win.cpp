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

// Removes the directory itself once its entries are gone: a plain removal
// first, the attributes reset only when that fails.
ResultCode RemoveEmptiedDirectory(const std::wstring& path) {
    if (RemoveDirectoryW(path.c_str())) {
        return RESULT_OK;
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!RemoveDirectoryW(path.c_str()) && !ScheduleAtRestart(path.c_str(), nullptr)) {
        return LastError();
    }
    return RESULT_OK;
}

// `attributes` as the listing of the parent gave them (so that a walk
// does not ask for them again), or INVALID_FILE_ATTRIBUTES to ask.
ResultCode DeleteTree(const std::wstring& path, DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        attributes = GetFileAttributesW(path.c_str());
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return RESULT_OK;
    }
    ResultCode result = RESULT_OK;
    // A junction or directory link is removed as a link: walking into it
    // would delete files that live elsewhere.
    const bool walk = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                      !CurrentFileSteps().isLink(reinterpret_cast<const char16_t*>(path.c_str()), attributes);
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
                    DeleteTree(child, entry.dwFileAttributes);
                } else if (!DeleteFileW(child.c_str())) {
                    DeleteFileOrDefer(FromWide(child).c_str());
                }
            } while (FindNextFileW(listing.Get(), &entry));
        }
    }
    const ResultCode removed = RemoveEmptiedDirectory(path);
    return removed != RESULT_OK ? removed : result;
}

}  // namespace

ResultCode DeleteDirectoryTree(const char16_t* path) {
    if (path == nullptr) {
        return ERR_INVALID_PARAMETER;
    }
    // Inside a transaction the tree goes aside whole, in one rename; only
    // when it cannot (a file in it held open) is it saved entry by entry
    // (files as backups) before its first entry goes.
    bool moved = false;
    const ResultCode aside = MoveTreeAside(path, moved);
    if (aside != RESULT_OK || moved) return aside;
    const ResultCode saved = SaveTreeBeforeRemove(path);
    if (saved != RESULT_OK) {
        return saved;
    }
    // Children are named below the extended form, so that a tree deeper
    // than MAX_PATH goes as a whole.
    return DeleteTree(Extended(Wide(path)), INVALID_FILE_ATTRIBUTES);
}

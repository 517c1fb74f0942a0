/*
 * Copies a directory tree depth first: each entry of the source listing is either created as a
 * directory under the target and walked in turn, or copied as a file that replaces one already
 * there. The first failing entry stops the walk and its error is returned, and what was copied
 * before it stays in place.
 */
#include <windows.h>

#include <string>

#include "sysutil/DirectoryUtils.h"
#include "sysutil/FileUtils.h"
#include "sysutil/FileUtilsCommon_win.h"
#include "sysutil/Handles.h"

using namespace fileutil;

ResultCode CopyDirectoryTree(const char16_t* source, const char16_t* target) {
    if (IsEmpty(source) || IsEmpty(target)) {
        return ERR_INVALID_PARAMETER;
    }
    const DWORD attributes = GetFileAttributesW(Wide(source));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return ERROR_FILE_NOT_FOUND;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ERR_INVALID_PARAMETER;
    }
    // Both paths end with a backslash after this, so an entry's name is appended directly.
    const std::u16string sourceDir = NormalizeDirPath(source);
    const std::u16string targetDir = NormalizeDirPath(target);

    WIN32_FIND_DATAW entry;
    FindHandle listing(FindFirstFileW(Wide((sourceDir + u"*").c_str()), &entry));
    if (!listing) {
        return LastError();
    }
    do {
        const std::u16string name = FromWide(entry.cFileName);
        // Walking the listing's own entry or its parent entry would never end.
        if (name == u"." || name == u"..") {
            continue;
        }
        const std::u16string from = sourceDir + name;
        const std::u16string to = targetDir + name;
        ResultCode result;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The trailing backslash makes the whole path a directory, also
            // when a name such as 'App 1.0' holds a dot.
            result = CreateDirectoryTree((to + u"\\").c_str());
            if (result == RESULT_OK) {
                result = CopyDirectoryTree(from.c_str(), to.c_str());
            }
        } else {
            // False means versions are not compared, so an existing target is replaced even when
            // it is newer.
            result = CopyFileReplacing(from.c_str(), to.c_str(), false);
        }
        if (result != RESULT_OK) {
            return result;
        }
    } while (FindNextFileW(listing.Get(), &entry));
    // The loop ends when FindNextFileW fails for any reason, and the result is then success.
    return RESULT_OK;
}

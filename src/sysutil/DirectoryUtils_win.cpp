// Creating directories and asking whether a path is one, over Win32.
#include "sysutil/DirectoryUtils.h"

#include <windows.h>

#include "platform/LongPath.h"
#include "sysutil/FileUndo.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units must be two bytes");

static const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

ResultCode CreateDirectoryTree(const char16_t* path) {
    std::u16string text = path ? path : u"";
    if (text.size() < 4) return ERR_INVALID_PARAMETER;

    // A path that holds a dot names a file: keep only its directory part.
    if (text.find(u'.') != std::u16string::npos) {
        size_t last = text.rfind(u'\\');
        if (last != std::u16string::npos) text.erase(last);
        text.push_back(u'\\');
    } else if (text.back() != u'\\') {
        text.push_back(u'\\');
    }

    // Every prefix that ends before a backslash, from the left, then the
    // whole text. The first prefix is the drive, which exists. Before the
    // first directory is made, what removes it again is saved (it holds all
    // the others).
    bool saved = false;
    for (size_t pos = 0;; ++pos) {
        pos = text.find(u'\\', pos);
        std::u16string prefix = pos == std::u16string::npos ? text : text.substr(0, pos);
        if (!prefix.empty()) {
            const std::u16string directory = ExtendedLengthPath(prefix);
            if (GetFileAttributesW(W(directory)) == INVALID_FILE_ATTRIBUTES) {
                if (!saved) {
                    const ResultCode rc = SaveDirectoryBeforeCreate(prefix);
                    if (rc != RESULT_OK) return rc;
                    saved = true;
                }
                if (!CreateDirectoryW(W(directory), nullptr)) return GetLastError();
            }
        }
        if (pos == std::u16string::npos) break;
    }
    return RESULT_OK;
}

bool IsDirectory(const char16_t* path) {
    if (!path) return false;
    DWORD attributes = GetFileAttributesW(W(ExtendedLengthPath(path)));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

#include "package/PackageOutput.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cwchar>
#include <string>

#include "platform/LongPath.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units must be two bytes");

namespace {

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The length of the root of `path`, up to and including its last
// separator: a drive (C:), a long path's drive (\\?\C:) or a share
// (\\server\share, \\?\UNC\server\share); 0 for anything else.
size_t RootLength(const std::u16string& path) {
    size_t at = 0;
    if (path.compare(0, 4, u"\\\\?\\") == 0) at = 4;
    if (path.size() >= at + 3 && path[at + 1] == u':' && path[at + 2] == u'\\') return at + 3;
    size_t shareAt = 0;
    if (at == 4 && path.compare(4, 4, u"UNC\\") == 0) {
        shareAt = 8;
    } else if (at == 0 && path.compare(0, 2, u"\\\\") == 0) {
        shareAt = 2;
    } else {
        return 0;
    }
    const size_t server = path.find(u'\\', shareAt);
    if (server == std::u16string::npos) return path.size();
    const size_t share = path.find(u'\\', server + 1);
    return share == std::u16string::npos ? path.size() : share + 1;
}

}  // namespace

std::FILE* OpenPackageOutputFile(const char16_t* path) {
    // Any length: a deep package path below a long temporary directory.
    const std::u16string extended = ExtendedLengthPath(path);
    HANDLE file = CreateFileW(W(extended), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // The stream owns the handle from here: fclose closes it.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (descriptor == -1) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (!stream) _close(descriptor);
    return stream;
}

bool CreatePackageOutputDirectories(const char16_t* path) {
    std::u16string text = path ? path : u"";
    if (text.size() < 4) return true;
    for (char16_t& c : text)
        if (c == u'/') c = u'\\';
    if (text.back() != u'\\') text.push_back(u'\\');
    // Every prefix that ends before a backslash, from the left, below the
    // root ("C:\", "\\?\C:\", "\\server\share\"), which exists.
    const size_t root = RootLength(text);
    for (size_t pos = text.find(u'\\', root); pos != std::u16string::npos; pos = text.find(u'\\', pos + 1)) {
        if (pos == 0 || text[pos - 1] == u'\\') continue;
        const std::u16string directory = ExtendedLengthPath(text.substr(0, pos));
        if (CreateDirectoryW(W(directory), nullptr)) continue;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
        const DWORD attributes = GetFileAttributesW(W(directory));
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
    return true;
}

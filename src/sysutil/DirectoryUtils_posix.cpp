// The native counterpart of the directory utilities, so that the packer can
// extract packages on the build machine. Paths are the engine's UTF-16 paths,
// converted to UTF-8 with every backslash taken as a '/' separator. A failing
// creation reports the system's errno value (never 0).
#include "sysutil/DirectoryUtils.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

#include "text/CodePage.h"

static bool ToNativePath(const std::u16string& path, std::string& out) {
    if (!EncodeFromWide(CODEPAGE_UTF8, path.data(), path.size(), out)) return false;
    for (char& c : out)
        if (c == '\\') c = '/';
    return true;
}

ResultCode CreateDirectoryTree(const char16_t* path) {
    std::u16string wide = path ? path : u"";
    if (wide.size() < 4) return ERR_INVALID_PARAMETER;
    std::string text;
    if (!ToNativePath(wide, text)) return ERR_INVALID_PARAMETER;

    // A path that holds a dot names a file: keep only its directory part.
    if (text.find('.') != std::string::npos) {
        size_t last = text.rfind('/');
        if (last != std::string::npos) text.erase(last);
        text.push_back('/');
    } else if (text.back() != '/') {
        text.push_back('/');
    }

    for (size_t pos = 0;; ++pos) {
        pos = text.find('/', pos);
        std::string prefix = pos == std::string::npos ? text : text.substr(0, pos);
        struct stat st;
        if (!prefix.empty() && stat(prefix.c_str(), &st) != 0) {
            if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
                return errno != 0 ? static_cast<ResultCode>(errno) : ERR_FAILED;
        }
        if (pos == std::string::npos) break;
    }
    return RESULT_OK;
}

bool IsDirectory(const char16_t* path) {
    std::string text;
    if (!path || !ToNativePath(path, text)) return false;
    struct stat st;
    return stat(text.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

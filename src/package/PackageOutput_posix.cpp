/*
 * Opens output files and creates directories natively, first turning each UTF-16 path into UTF-8
 * with '/' separators; a null path is taken as empty.
 */
#include "package/PackageOutput.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "text/CodePage.h"

namespace {

// The path in UTF-8 with '/' for every backslash; false when it does not
// convert.
bool NativePath(const char16_t* path, std::string& native) {
    std::u16string wide(path ? path : u"");
    if (!EncodeFromWide(CODEPAGE_UTF8, wide.data(), wide.size(), native)) return false;
    for (char& c : native)
        if (c == '\\') c = '/';
    return true;
}

}  // namespace

std::FILE* OpenPackageOutputFile(const char16_t* path) {
    std::string native;
    if (!NativePath(path, native)) return nullptr;
    return std::fopen(native.c_str(), "wb");
}

bool CreatePackageOutputDirectories(const char16_t* path) {
    std::string native;
    if (!NativePath(path, native)) return false;
    if (native.size() < 4) return true;
    if (native.back() != '/') native.push_back('/');
    // Each prefix that ends before a '/' is made in turn, from the left. Starting at 1 skips the
    // empty prefix of an absolute path, so "/tmp/a/" yields "/tmp" and then "/tmp/a".
    for (size_t pos = native.find('/', 1); pos != std::string::npos; pos = native.find('/', pos + 1)) {
        if (native[pos - 1] == '/') continue;
        const std::string directory = native.substr(0, pos);
        if (mkdir(directory.c_str(), 0777) == 0) continue;
        struct stat info;
        // A failed mkdir is accepted only when the name exists and stat, which follows links,
        // reports a directory.
        if (errno != EEXIST || stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    }
    return true;
}

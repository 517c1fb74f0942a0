/*
 * Reads a whole file into a byte string through stdio, away from Windows. Failures to open are
 * given the Windows numbers for a missing file and for denied access, so callers test one set of
 * codes. The wide-path version converts the path to UTF-8 first, then reads it the same way.
 */
#include <cerrno>
#include <cstdio>
#include <memory>

#include "script/SetupScript.h"
#include "text/CodePage.h"

namespace {
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

ResultCode ReadWholeFile(const char* path, std::string& bytes) {
    bytes.clear();
    if (!path || !*path) return ERR_INVALID_PARAMETER;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        // The numbers Windows gives for the same failures.
        if (errno == ENOENT || errno == ENOTDIR) return 2;  // ERROR_FILE_NOT_FOUND
        if (errno == EACCES) return 5;                     // ERROR_ACCESS_DENIED
        return ERR_FAILED;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
    if (std::ferror(file.get())) {
        bytes.clear();
        return 30;  // ERROR_READ_FAULT
    }
    return RESULT_OK;
}

ResultCode ReadWholeFileWide(const char16_t* path, std::string& bytes) {
    bytes.clear();
    if (!path || !*path) return ERR_INVALID_PARAMETER;
    std::string utf8;
    if (!EncodeFromWideExact(CODEPAGE_UTF8, path, std::char_traits<char16_t>::length(path), utf8)) {
        return ERR_INVALID_PARAMETER;
    }
    return ReadWholeFile(utf8.c_str(), bytes);
}

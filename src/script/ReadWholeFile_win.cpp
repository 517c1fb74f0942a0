/*
 * Reads a whole file into a byte string with the Windows file API. Both entry points open the file
 * for reading, sharing reads only, and hand the handle to ReadOpenFile. ReadOpenFile sizes the
 * string from the file's size and fills it. An open that failed arrives as an invalid handle and
 * is reported through its last error. The wide version first turns the path into an
 * extended-length one.
 */
#include <windows.h>

#include "script/SetupScript.h"
#include "platform/LongPath.h"

namespace {
// Closes the handle on every return path; copying is deleted so that the handle is closed once.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Reads the whole of an opened file (an invalid handle: the error of the
// open that made it).
ResultCode ReadOpenFile(FileHandle& file, std::string& bytes) {
    if (file.get() == INVALID_HANDLE_VALUE) return GetLastError();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return GetLastError();
    // Sizes above 0x3FFFFFFF, one byte short of 1 GiB, are refused before anything is allocated.
    if (size.QuadPart < 0 || size.QuadPart > 0x3FFFFFFF) return ERR_OUT_OF_MEMORY;
    // The Windows product is built without exceptions: a size that cannot
    // be allocated ends the installer (app/CxxRuntimeFailures.cpp).
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD done = 0;
    size_t total = 0;
    while (total < bytes.size()) {
        if (!ReadFile(file.get(), &bytes[total], static_cast<DWORD>(bytes.size() - total), &done,
                      nullptr)) {
            DWORD error = GetLastError();
            bytes.clear();
            return error;
        }
        if (done == 0) break;  // the file shrank meanwhile
        total += done;
    }
    // The string is trimmed to what was read, so a file that shrank gives its shorter contents.
    bytes.resize(total);
    return RESULT_OK;
}

}  // namespace

ResultCode ReadWholeFile(const char* path, std::string& bytes) {
    bytes.clear();
    if (!path || !*path) return ERR_INVALID_PARAMETER;
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return ReadOpenFile(file, bytes);
}

ResultCode ReadWholeFileWide(const char16_t* path, std::string& bytes) {
    bytes.clear();
    if (!path || !*path) return ERR_INVALID_PARAMETER;
    const std::u16string extended = ExtendedLengthPath(path);
    FileHandle file(CreateFileW(reinterpret_cast<const wchar_t*>(extended.c_str()), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return ReadOpenFile(file, bytes);
}

/*
 * Windows side of the shared test helpers. Paths are kept in UTF-8 and converted to UTF-16 for the
 * wide Win32 and CRT calls, so names outside ASCII work.
 */
#include "TestSupport.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>

// Copies unit by unit, which works because wchar_t is 16 bits on Windows.
static std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

std::string SourcePath(const std::string& relative) {
    // Wine maps the Unix root to drive Z:.
    std::string path = std::string("Z:") + ZS_SOURCE_DIR + "/" + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, base);
    // A result of zero means failure, and MAX_PATH or more means the buffer was too small; either
    // way path_ stays empty.
    if (n == 0 || n >= MAX_PATH) return;
    // The temporary path already ends in a backslash. The name mixes the tick count with the
    // process id, and up to 100 attempt numbers are tried, because CreateDirectoryW fails when the
    // name exists.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t dir[MAX_PATH];
        _snwprintf(dir, MAX_PATH, L"%lszs-test-%08lX-%u", base,
                   static_cast<unsigned long>(GetTickCount() ^ GetCurrentProcessId()), attempt);
        // _snwprintf does not terminate a truncated result, so the last unit is set to zero here.
        dir[MAX_PATH - 1] = 0;
        if (CreateDirectoryW(dir, nullptr)) {
            std::wstring w(dir);
            path_ = U8(std::u16string(w.begin(), w.end())) + "\\";
            return;
        }
    }
}

static void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = dir + L"\\" + name;
            // The tree is emptied depth first so that RemoveDirectoryW finds each directory empty;
            // failures along the way are ignored.
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // DeleteFileW refuses read-only files, so their attributes are cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::wstring w = W(U16(path_));
    // The trailing backslash is dropped because RemoveTree appends its own separators.
    if (!w.empty() && w.back() == L'\\') w.pop_back();
    RemoveTree(w);
}

std::u16string TempDir::WidePath() const { return U16(path_); }

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    FILE* f = _wfopen(W(U16(path)).c_str(), L"rb");
    if (!f) return false;
    bytes.clear();
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return true;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    FILE* f = _wfopen(W(U16(path)).c_str(), L"wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

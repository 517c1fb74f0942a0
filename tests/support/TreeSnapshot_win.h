#pragma once
// The state of a directory tree as a text, for the tests that undo a run's
// changes: one line per entry below the root (in name order) with its
// kind, attributes that a program can set, and, for a file, its last-write
// time and bytes. Two snapshots are equal when the tree is as it was.
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

namespace treesnapshot {

inline void Walk(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, std::string>& lines) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((root + relative + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative + name;
        const DWORD shown = entry.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        std::string line = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? " dir" : " file";
        line += " attributes=" + std::to_string(shown);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines[path] = line;
            Walk(root, path + L"\\", lines);
            continue;
        }
        const uint64_t written = (static_cast<uint64_t>(entry.ftLastWriteTime.dwHighDateTime) << 32) |
                                 entry.ftLastWriteTime.dwLowDateTime;
        line += " written=" + std::to_string(written);
        std::string bytes;
        HANDLE file = CreateFileW((root + path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
            CloseHandle(file);
        } else {
            bytes = "<unreadable>";
        }
        // Small files as they are, large ones by size and a hash.
        if (bytes.size() <= 64) {
            line += " bytes=" + bytes;
        } else {
            uint64_t hash = 14695981039346656037ull;
            for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
            line += " size=" + std::to_string(bytes.size()) + " hash=" + std::to_string(hash);
        }
        lines[path] = line;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

// The snapshot of the tree below `root` (which ends in a backslash).
inline std::string Snapshot(const std::wstring& root) {
    std::map<std::wstring, std::string> lines;
    Walk(root, L"", lines);
    std::string text;
    for (const auto& line : lines) {
        for (wchar_t c : line.first) text.push_back(c < 128 ? static_cast<char>(c) : '?');
        text += line.second + "\n";
    }
    return text;
}

}  // namespace treesnapshot

#pragma once
// A key tree of the real registry as text, for comparing the registry
// before a change and after its undo: one line per key ("[path]") and per
// value ("name=type:hex bytes"), names sorted, read with the system's own
// calls only (independent of the code under test).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace regdump {

inline std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

inline std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            char buffer[12];
            snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

inline void DumpKey(HKEY key, const std::wstring& path, REGSAM view, std::string& out) {
    out += "[" + Narrow(path) + "]\n";
    std::vector<std::string> lines;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD chars = 16384;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueW(key, index, name, &chars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(size + 1);
        DWORD got = size + 1;
        if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &got) != ERROR_SUCCESS) got = 0;
        std::string line = "  \"" + Narrow(std::wstring(name, chars)) + "\"=" + std::to_string(type) + ":";
        for (DWORD i = 0; i < got; ++i) {
            char hex[4];
            snprintf(hex, sizeof hex, "%02x", data[i]);
            line += hex;
        }
        lines.push_back(line + "\n");
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) out += line;

    std::vector<std::wstring> subKeys;
    for (DWORD index = 0;; ++index) {
        wchar_t name[260];
        DWORD chars = 260;
        if (RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.emplace_back(name, chars);
    }
    std::sort(subKeys.begin(), subKeys.end());
    for (const std::wstring& name : subKeys) {
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ | view, &child) != ERROR_SUCCESS) {
            out += "[" + Narrow(path + L"\\" + name) + "] unreadable\n";
            continue;
        }
        DumpKey(child, path + L"\\" + name, view, out);
        RegCloseKey(child);
    }
}

// The tree below `path` in one view (0: the default one); "<missing>" when
// the key does not exist.
inline std::string Dump(HKEY root, const std::u16string& path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, Wide(path).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return "<missing>\n";
    std::string out;
    DumpKey(key, Wide(path), view, out);
    RegCloseKey(key);
    return out;
}

}  // namespace regdump

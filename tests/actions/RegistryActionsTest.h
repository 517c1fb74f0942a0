#pragma once
// Pieces shared by the tests of <AddRegister>, <DelRegister> and
// <RunRegFile>: a key of the test's own in the real registry, read back the
// plain way, and a script whose "Insall" list holds the elements under test.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ActionFixture.h"
#include "TestSupport.h"
#include "actions/SetupContext.h"
#include "platform/WindowsVersion.h"

namespace regtest {

inline std::wstring W(const std::string& utf8) {
    std::u16string u = U16(utf8);
    return std::wstring(u.begin(), u.end());
}

// The value's type and bytes in one view (0 for the default access);
// false when the key or value is missing.
inline bool Query(HKEY root, const std::string& path, const std::string& name, REGSAM view,
                  DWORD* type, std::string* bytes) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, W(path).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    DWORD kind = 0;
    LSTATUS rc = RegQueryValueExW(key, W(name).c_str(), nullptr, &kind, nullptr, &size);
    std::string data(size, '\0');
    if (rc == ERROR_SUCCESS && size != 0) {
        rc = RegQueryValueExW(key, W(name).c_str(), nullptr, &kind, reinterpret_cast<BYTE*>(&data[0]),
                              &size);
        data.resize(size);
    }
    RegCloseKey(key);
    if (type) *type = kind;
    if (bytes) *bytes = data;
    return rc == ERROR_SUCCESS;
}

inline bool KeyExists(HKEY root, const std::string& path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, W(path).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

inline void CreateKey(HKEY root, const std::string& path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, W(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
}

inline void SetString(HKEY root, const std::string& path, const std::string& name,
                      const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, W(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    std::wstring wide = W(text);
    RegSetValueExW(key, W(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

inline void DeleteTree(HKEY root, const std::string& path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, W(path).c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    HKEY parent = nullptr;
    size_t slash = path.rfind('\\');
    if (RegOpenKeyExW(root, W(path.substr(0, slash)).c_str(), 0, KEY_ALL_ACCESS | view, &parent) ==
        ERROR_SUCCESS) {
        RegDeleteKeyExW(parent, W(path.substr(slash + 1)).c_str(), view, 0);
        RegCloseKey(parent);
    }
}

// The prefix kind the harness names, "" when run by hand.
inline std::string PrefixKind() {
    const char* kind = std::getenv("ZS_PREFIX_KIND");
    return kind ? kind : "";
}

// Description templates of the three kinds, then the list.
inline std::string ScriptBody(const std::string& elements) {
    return InstallListBody("<AddRegister><en_us>Write $[path]</en_us></AddRegister>"
                           "<DelRegister><en_us>Delete $[path]</en_us></DelRegister>"
                           "<RunRegFile><en_us>Import $[src]</en_us></RunRegFile>",
                           elements);
}

// The elements of a script, each run through the action of its kind.
struct ElementList : LoadedScript {
    explicit ElementList(const std::string& elements) : LoadedScript(ScriptBody(elements)) {}
};

}  // namespace regtest

#pragma once
// Pieces shared by the tests of <File>, <DelFile> and <DelDir>: a scratch
// directory, files in it, and a script whose "Insall" list holds the
// elements under test with the description templates of the three kinds.
#include <windows.h>

#include <string>

#include "ActionFixture.h"
#include "TestSupport.h"

namespace filetest {

inline std::wstring W(const std::string& utf8) {
    std::u16string u = U16(utf8);
    return std::wstring(u.begin(), u.end());
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool IsDir(const std::string& path) {
    DWORD a = GetFileAttributesW(W(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline std::string Read(const std::string& path) {
    std::string bytes;
    return ReadFileBytes(path, bytes) ? bytes : "<missing>";
}

inline bool MakeDir(const std::string& path) {
    return CreateDirectoryW(W(path).c_str(), nullptr) != FALSE;
}

// Description templates of the three kinds, then the list.
inline std::string ScriptBody(const std::string& elements) {
    return InstallListBody("<File><en_us>Copy $[src] to $[dest]</en_us></File>"
                           "<DelFile><en_us>Delete $[src] ($[dest])</en_us></DelFile>"
                           "<DelDir><en_us>Remove $[src]</en_us></DelDir>",
                           elements);
}

// The elements of a script, each run through the action of its kind.
struct ElementList : LoadedScript {
    explicit ElementList(const std::string& elements) : LoadedScript(ScriptBody(elements)) {}
};

}  // namespace filetest

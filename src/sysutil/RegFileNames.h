#pragma once
// RegFileNames: which keys and values a registry script (a .reg file) is
// about to change, read before the registry editor imports it, so that
// each of them can be saved first. Only the names are read, never the
// data; what the editor would refuse is still listed (saving an item that
// does not change is harmless, missing one is not).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum RegFileChange : uint8_t {
    REG_FILE_KEY_WRITE = 0,     // "[root\path]": the key is made when missing
    REG_FILE_KEY_DELETE = 1,    // "[-root\path]": the key's tree is deleted
    REG_FILE_VALUE_WRITE = 2,   // "name"=data or @=data below the last key line
    REG_FILE_VALUE_DELETE = 3,  // "name"=- or @=-
};

struct RegFileItem {
    RegFileChange change = REG_FILE_KEY_WRITE;
    uint32_t root = 0;         // UndoRegistryRoot
    std::u16string subKey;     // the path below the root, no "\" at either end
    std::u16string valueName;  // values only; empty: the default value (@)
};

// The root named by the first component of a key line, without regard to
// case: HKEY_LOCAL_MACHINE or HKLM, HKEY_CURRENT_USER or HKCU,
// HKEY_CLASSES_ROOT or HKCR, HKEY_USERS or HKU, HKEY_CURRENT_CONFIG or
// HKCC. False for any other name.
bool RegFileRoot(const std::u16string& name, uint32_t& undoRoot);

// The script's text from its bytes: UTF-16 little-endian after its byte
// order mark (as the editor of "Version 5.00" writes it), UTF-8 after its
// mark, otherwise the ANSI code page ("REGEDIT4"). False when the bytes
// cannot be decoded (an odd UTF-16 length, a failing conversion).
bool RegFileText(const uint8_t* bytes, size_t size, std::u16string& text);

// The items of the script's text, in the order of the file. Key lines
// ("[...]", "[-...]") name a root and a path; value lines begin with a
// quoted name ("\"" and "\\" inside stand for " and \) or @, then "=";
// a value line whose data ends in "\" goes on in the next line, which is
// never read as a line of its own. Comments (";"), blank lines, the
// header, value lines before the first key line or below a key line whose
// root is unknown are skipped. Deleting a root itself is skipped too (the
// editor cannot).
void RegFileItems(const std::u16string& text, std::vector<RegFileItem>& items);

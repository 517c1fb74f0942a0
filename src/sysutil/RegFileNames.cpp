// Reading the key and value names of a registry script, line by line.
#include "sysutil/RegFileNames.h"

#include "sysutil/UndoRecord.h"
#include "text/CodePage.h"

namespace {

// One row of the root table: the long and the short spelling of a root, both upper case, and the
// undo root recorded for it.
struct RootName {
    const char16_t* longName;
    const char16_t* shortName;
    uint32_t undoRoot;
};

const RootName kRootNames[] = {
    {u"HKEY_LOCAL_MACHINE", u"HKLM", UNDO_ROOT_LOCAL_MACHINE},
    {u"HKEY_CURRENT_USER", u"HKCU", UNDO_ROOT_CURRENT_USER},
    {u"HKEY_CLASSES_ROOT", u"HKCR", UNDO_ROOT_CLASSES_ROOT},
    {u"HKEY_USERS", u"HKU", UNDO_ROOT_USERS},
    {u"HKEY_CURRENT_CONFIG", u"HKCC", UNDO_ROOT_CURRENT_CONFIG},
};

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// True when the text, upper-cased, equals the upper-case literal character for character and has
// the same length: "hkcu" matches "HKCU", "HKCUX" does not.
bool SameUpper(const std::u16string& text, const char16_t* upper) {
    size_t i = 0;
    for (; i < text.size() && upper[i] != u'\0'; ++i)
        if (Upper(text[i]) != upper[i]) return false;
    return i == text.size() && upper[i] == u'\0';
}

// The byte order mark counts as blank, so a mark at either end of a line is trimmed like a space.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == 0xFEFF; }

// Line feeds are not blank here, because RegFileItems splits at them before trimming; the carriage
// return of a CRLF line is dropped as blank.
std::u16string Trimmed(const std::u16string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The text between the brackets of a key line (the last "]" closes it:
// a key name may hold "]"; without one, the rest of the line).
bool ParseKeyLine(const std::u16string& line, RegFileItem& item) {
    std::u16string name = line.substr(1);
    const size_t close = name.rfind(u']');
    if (close != std::u16string::npos) name.resize(close);
    item.change = REG_FILE_KEY_WRITE;
    if (!name.empty() && name[0] == u'-') {
        item.change = REG_FILE_KEY_DELETE;
        name.erase(0, 1);
    }
    name = Trimmed(name);
    // Example: "[-HKCU\Software\A\]" gives a deletion under root HKCU with sub-key "Software\A"
    // once the trailing "\" is stripped. "[HKLM]" alone gives an empty sub-key.
    const size_t slash = name.find(u'\\');
    const std::u16string root = name.substr(0, slash);
    // An unknown root leaves item.root and item.subKey as they were, and the caller then stops
    // using the item.
    if (!RegFileRoot(root, item.root)) return false;
    item.subKey = slash == std::u16string::npos ? std::u16string() : name.substr(slash + 1);
    while (!item.subKey.empty() && item.subKey.back() == u'\\') item.subKey.pop_back();
    return true;
}

// The name of a value line and whether its data is "-". False when the
// line is no value line ("name" or @ not followed by "=").
bool ParseValueLine(const std::u16string& line, std::u16string& name, bool& deletes) {
    size_t at = 0;
    name.clear();
    // @ names the default value, so the name stays empty.
    if (line[0] == u'@') {
        at = 1;
    } else {
        // Position 0 is the opening quotation mark; the name runs to the first quotation mark not
        // escaped by a backslash.
        at = 1;
        for (;;) {
            if (at >= line.size()) return false;
            const char16_t c = line[at++];
            if (c == u'"') break;
            if (c == u'\\' && at < line.size() && (line[at] == u'"' || line[at] == u'\\')) {
                name.push_back(line[at++]);
                continue;
            }
            name.push_back(c);
        }
    }
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size() || line[at] != u'=') return false;
    // Only data that is exactly "-" after trimming deletes; "-1" writes.
    deletes = Trimmed(line.substr(at + 1)) == u"-";
    return true;
}

}  // namespace

// Names are matched, without regard to ASCII case, against the table in order. The first match
// sets undoRoot, which is left alone when nothing matches.
bool RegFileRoot(const std::u16string& name, uint32_t& undoRoot) {
    for (const RootName& root : kRootNames) {
        if (SameUpper(name, root.longName) || SameUpper(name, root.shortName)) {
            undoRoot = root.undoRoot;
            return true;
        }
    }
    return false;
}

bool RegFileText(const uint8_t* bytes, size_t size, std::u16string& text) {
    text.clear();
    // No bytes give empty text and success, even with a null pointer.
    if (size == 0) return true;
    if (bytes == nullptr) return false;
    // Two bytes per unit, low byte first, after the two-byte mark: FF FE 41 00 gives "A", and an
    // odd total is refused.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (size % 2 != 0) return false;
        text.reserve(size / 2 - 1);
        for (size_t i = 2; i < size; i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        return true;
    }
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return DecodeToWide(CODEPAGE_UTF8, reinterpret_cast<const char*>(bytes) + 3, size - 3, text);
    return DecodeToWide(CODEPAGE_ANSI, reinterpret_cast<const char*>(bytes), size, text);
}

// Each key line replaces the current key, and every later value line takes that key's root and
// sub-key. A key line that fails to parse or deletes a root leaves no current key until the next
// key line.
void RegFileItems(const std::u16string& text, std::vector<RegFileItem>& items) {
    items.clear();
    bool haveKey = false;
    RegFileItem key;
    size_t begin = 0;
    // Using <= lets the text after the last line feed, empty or not, be read as a final line.
    while (begin <= text.size()) {
        size_t end = text.find(u'\n', begin);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string line = Trimmed(text.substr(begin, end - begin));
        begin = end + 1;
        if (line.empty() || line[0] == u';') continue;
        if (line[0] == u'[') {
            haveKey = ParseKeyLine(line, key);
            // The roots themselves cannot be deleted; values below such a
            // line go nowhere either.
            if (haveKey && key.change == REG_FILE_KEY_DELETE && key.subKey.empty()) haveKey = false;
            if (haveKey) items.push_back(key);
            continue;
        }
        if (line[0] != u'"' && line[0] != u'@') continue;
        // The lines a value's data goes on in belong to it: they are
        // skipped, whatever they hold.
        std::u16string last = line;
        // Each line ending in "\" pulls in the next one, until a pulled line lacks it or the text
        // ends. Only the first line is parsed for the name.
        while (!last.empty() && last.back() == u'\\' && begin <= text.size()) {
            end = text.find(u'\n', begin);
            if (end == std::u16string::npos) end = text.size();
            last = Trimmed(text.substr(begin, end - begin));
            begin = end + 1;
        }
        RegFileItem value;
        bool deletes = false;
        if (!haveKey || !ParseValueLine(line, value.valueName, deletes)) continue;
        value.change = deletes ? REG_FILE_VALUE_DELETE : REG_FILE_VALUE_WRITE;
        value.root = key.root;
        value.subKey = key.subKey;
        items.push_back(std::move(value));
    }
}

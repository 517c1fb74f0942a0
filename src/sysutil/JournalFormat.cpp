// The journal's names, header and backup list: little-endian, counted,
// checked.
#include "sysutil/JournalFormat.h"

#include "package/PackageInfo.h"
#include "sysutil/ByteCoding.h"

namespace {

// The four bytes that open every journal header; DecodeJournalHeader compares them byte for byte
// and rejects the header on any difference.
constexpr uint8_t kMagic[4] = {'Z', 'V', '2', 'J'};
// A product code or a backup path longer than this is taken for damage.
constexpr uint32_t kMaxTextUnits = 32768;

// Only A to Z are lowered. Every other unit passes through unchanged, so non-ASCII letters must
// match exactly.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// `ascii` must already be lower case, because only the `text` side is folded. Lengths must agree
// too: "Journal" matches "journal", but "journals" fails because the loop ends at i == 7 while the
// text has 8 units.
bool EqualsFolded(const std::u16string& text, const char* ascii) {
    size_t i = 0;
    for (; ascii[i]; ++i) {
        if (i >= text.size() || FoldAscii(text[i]) != static_cast<char16_t>(ascii[i])) return false;
    }
    return i == text.size();
}

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// `prefix` (lower case) followed by exactly eight hexadecimal digits.
bool IsNumberedName(const std::u16string& name, const char* prefix) {
    // The name length must be the prefix length plus eight, so a 16-unit prefix needs a name of
    // exactly 24 units before the digits are examined.
    size_t length = 0;
    while (prefix[length]) ++length;
    if (name.size() != length + 8) return false;
    if (!EqualsFolded(name.substr(0, length), prefix)) return false;
    for (size_t i = length; i < name.size(); ++i)
        if (!IsHexDigit(name[i])) return false;
    return true;
}

// Appends the eight nibbles of `number`, most significant first (shift 28 down to 0), in
// upper-case hexadecimal, then a backslash. For example, 0x1A2B gives "00001A2B\". `dir` is
// appended as given.
std::u16string NumberedName(const std::u16string& dir, const char* prefix, uint32_t number) {
    static const char digits[] = "0123456789ABCDEF";
    std::u16string name = dir;
    for (const char* c = prefix; *c; ++c) name.push_back(static_cast<char16_t>(*c));
    for (int shift = 28; shift >= 0; shift -= 4) name.push_back(static_cast<char16_t>(digits[(number >> shift) & 0xF]));
    name.push_back(u'\\');
    return name;
}

// Splits an absolute path into its components after the root ("X:" or
// "\\server\share"), which `root` receives. False for a relative path, an
// empty, "." or ".." component, or a character that has no place in a
// path the engine writes ('/', '?', '*').
bool SplitAbsolute(const std::u16string& path, std::u16string& root, std::vector<std::u16string>& components) {
    // An embedded NUL is rejected along with the other characters before any root is looked for.
    for (char16_t c : path)
        if (c == u'/' || c == u'?' || c == u'*' || c == u'\0') return false;
    size_t at = 0;
    if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        at = 3;
    } else if (path.size() > 2 && path[0] == u'\\' && path[1] == u'\\') {
        // The server and the share are the root.
        const size_t server = path.find(u'\\', 2);
        // server == 2 means the path begins with three backslashes, which leaves the server name
        // empty.
        if (server == std::u16string::npos || server == 2) return false;
        const size_t share = path.find(u'\\', server + 1);
        // The share must be non-empty and followed by a backslash, so "\\srv\share" with nothing
        // after the share fails.
        if (share == std::u16string::npos || share == server + 1) return false;
        at = share + 1;
    } else {
        return false;
    }
    root = path.substr(0, at);
    components.clear();
    // Components run between backslashes. A single trailing backslash ends the loop without
    // producing an empty component, while a doubled backslash produces one and fails. For example,
    // "C:\a\b" gives root "C:\" and {a, b}, and "C:\" alone gives no components.
    while (at < path.size()) {
        size_t end = path.find(u'\\', at);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string component = path.substr(at, end - at);
        if (component.empty() || component == u"." || component == u"..") return false;
        components.push_back(component);
        at = end + 1;
    }
    return true;
}

}  // namespace

// The name and the predicate below form a pair: the predicate's prefix is this one in lower case,
// because EqualsFolded folds only the name.
std::u16string JournalDirectoryName(const std::u16string& dir, uint32_t number) {
    return NumberedName(dir, "ZerpaneV2Journal_", number);
}

std::u16string BackupDirectoryName(const std::u16string& dir, uint32_t number) {
    return NumberedName(dir, "ZerpaneV2Backup_", number);
}

bool IsJournalDirectoryName(const std::u16string& name) { return IsNumberedName(name, "zerpanev2journal_"); }

bool IsBackupDirectoryName(const std::u16string& name) { return IsNumberedName(name, "zerpanev2backup_"); }

bool ParseJournalPointer(const std::u16string& path, std::u16string& directory) {
    std::u16string root;
    std::vector<std::u16string> components;
    if (!SplitAbsolute(path, root, components)) return false;
    // The journal directory may lie in the root itself, but the path names
    // the file inside it.
    if (components.size() < 2 || path.back() == u'\\') return false;
    if (!EqualsFolded(components.back(), "journal")) return false;
    if (!IsJournalDirectoryName(components[components.size() - 2])) return false;
    // Cuts off only the file name and keeps the backslash before it, so "C:\t\<journal
    // dir>\journal" yields "C:\t\<journal dir>\".
    directory = path.substr(0, path.size() - components.back().size());
    return true;
}

bool IsBackupDirectoryPath(const std::u16string& path) {
    std::u16string root;
    std::vector<std::u16string> components;
    // The trailing backslash is required and then removed, so the last component SplitAbsolute
    // returns is the directory's own name.
    if (path.empty() || path.back() != u'\\') return false;
    if (!SplitAbsolute(path.substr(0, path.size() - 1), root, components)) return false;
    // A bare root such as "C:\" has no components and is refused.
    return !components.empty() && IsBackupDirectoryName(components.back());
}

// The header is built in its own vector so the CRC covers only the header and not whatever `out`
// already holds. Its layout is magic, version, unit count, the UTF-16 bytes, then the CRC: a
// 38-unit product code gives 12 + 76 + 4 = 92 bytes.
void EncodeJournalHeader(const std::u16string& productCode, std::vector<uint8_t>& out) {
    std::vector<uint8_t> header(kMagic, kMagic + 4);
    PutLe32(header, JOURNAL_FORMAT_VERSION);
    PutLe32(header, static_cast<uint32_t>(productCode.size()));
    PutUtf16(header, productCode);
    PutLe32(header, Crc32(header.data(), header.size()));
    out.insert(out.end(), header.begin(), header.end());
}

size_t DecodeJournalHeader(const uint8_t* bytes, size_t size, std::u16string& productCode) {
    // 16 bytes is the shortest possible header: the 12 fixed bytes plus the CRC, with an empty
    // product code.
    if (!bytes || size < 16) return 0;
    for (int i = 0; i < 4; ++i)
        if (bytes[i] != kMagic[i]) return 0;
    if (GetLe32(bytes + 4) != JOURNAL_FORMAT_VERSION) return 0;
    const uint32_t units = GetLe32(bytes + 8);
    // Capping the count keeps `checked` small, so the size comparison below cannot wrap around.
    if (units > kMaxTextUnits) return 0;
    const size_t checked = 12 + static_cast<size_t>(units) * 2;
    // Since size is at least 16, size - 4 cannot underflow. The check needs `checked` bytes plus
    // four more for the CRC.
    if (size - 4 < checked) return 0;
    if (GetLe32(bytes + checked) != Crc32(bytes, checked)) return 0;
    productCode = GetUtf16(bytes + 12, units);
    // The returned length is where the records start, and it is the offset DecodeJournalRecords
    // expects.
    return checked + 4;
}

// Decoding stops at the first record for which DecodeUndoRecord returns 0. Any records after that
// one are never returned.
std::vector<UndoRecord> DecodeJournalRecords(const uint8_t* bytes, size_t size, size_t offset) {
    std::vector<UndoRecord> records;
    for (;;) {
        UndoRecord record;
        const size_t taken = DecodeUndoRecord(bytes, size, offset, record);
        if (taken == 0) break;
        records.push_back(std::move(record));
        offset += taken;
    }
    return records;
}

// The CRC covers only the UTF-16 bytes and not the count in front of them. DecodeBackupList checks
// the count separately against the remaining size.
void EncodeBackupListEntry(const std::u16string& directory, std::vector<uint8_t>& out) {
    std::vector<uint8_t> text;
    PutUtf16(text, directory);
    PutLe32(out, static_cast<uint32_t>(directory.size()));
    PutLe32(out, Crc32(text.data(), text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<std::u16string> DecodeBackupList(const uint8_t* bytes, size_t size) {
    std::vector<std::u16string> entries;
    size_t offset = 0;
    // The offset never passes `size`, because each step is only taken after its length has been
    // checked. A null buffer yields an empty list.
    while (bytes && size - offset >= 8) {
        const uint32_t units = GetLe32(bytes + offset);
        const uint32_t check = GetLe32(bytes + offset + 4);
        // Dividing the remaining bytes by two, rather than multiplying `units`, avoids overflow.
        // For example, 10 bytes left after the 8-byte prefix allow at most 5 units.
        if (units > kMaxTextUnits || (size - offset - 8) / 2 < units) break;
        const uint8_t* text = bytes + offset + 8;
        // A CRC mismatch ends the list, so any later entries are dropped even if they are intact.
        if (Crc32(text, static_cast<size_t>(units) * 2) != check) break;
        entries.push_back(GetUtf16(text, units));
        offset += 8 + static_cast<size_t>(units) * 2;
    }
    return entries;
}

std::u16string UndoKindName(uint16_t kind) {
    // The table is indexed by kind. Slot 0 is null, so kind 0 falls to the generic name.
    static const char* const names[] = {
        nullptr,
        "UNDO_FILE_CREATED",
        "UNDO_FILE_SAVED",
        "UNDO_DIRECTORY_CREATED",
        "UNDO_DIRECTORY_SAVED",
        "UNDO_RESTART_OPERATION",
        "UNDO_REGISTRY_VALUE",
        "UNDO_REGISTRY_KEY_CREATED",
        "UNDO_REGISTRY_KEY_SAVED",
        "UNDO_CERTIFICATE_ADDED",
        "UNDO_CERTIFICATE_SAVED",
        "UNDO_ZONE_MAPPING",
        "UNDO_TASK_CREATED",
        "UNDO_TASK_SAVED",
        "UNDO_SERVER_REGISTRATION",
        "UNDO_DIRECTORY_MOVED",
    };
    std::string name;
    // A kind past the table's end, or with a null slot, becomes a numbered name: 99 gives
    // "UNDO_KIND_99".
    if (kind < sizeof names / sizeof names[0] && names[kind]) {
        name = names[kind];
    } else {
        name = "UNDO_KIND_" + std::to_string(kind);
    }
    // Each char is widened unit by unit, which is correct only because every name here is ASCII.
    return std::u16string(name.begin(), name.end());
}

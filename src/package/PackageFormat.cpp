/*
 * Checks whether a package entry name can become one path component on Windows, and folds case so
 * entry paths can be compared. EntryNameFaultOf runs its checks in a fixed order and reports the
 * first that fails, and IsSafeEntryName is built on its answer. FoldEntryCase maps each UTF-16
 * unit to exactly one unit, which EqualEntryPathsNoCase applies position by position.
 */
#include "package/PackageFormat.h"

namespace {

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; }

// CON, PRN, AUX, NUL, COMn and LPTn (n 1-9): the part before the first dot,
// trailing spaces dropped, as Windows compares it.
bool IsDeviceName(const std::u16string& name) {
    // When there is no dot, find gives npos and substr keeps the whole name; for "lpt1.log" the
    // stem is "lpt1", upper-cased to "LPT1", a device.
    std::u16string stem = name.substr(0, name.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') stem.pop_back();
    for (char16_t& c : stem) c = UpperAscii(c);
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL") return true;
    // Only one digit from 1 to 9 counts, so "COM0" and "COM10" are ordinary names.
    return stem.size() == 4 && (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0) &&
           stem[3] >= u'1' && stem[3] <= u'9';
}

}  // namespace

EntryNameFault EntryNameFaultOf(const std::u16string& name) {
    // This is ruled out first, so the later checks may read name.back().
    if (name.empty() || name == u"." || name == u"..") return EntryNameFault::Empty;
    for (char16_t c : name) {
        if (c == u'\\' || c == u'/') return EntryNameFault::Separator;
        if (c < 0x20) return EntryNameFault::Control;
        if (c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
            return EntryNameFault::Reserved;
    }
    // This check comes before the device check, so "CON." reports TrailingDot rather than Device.
    if (name.back() == u'.' || name.back() == u' ') return EntryNameFault::TrailingDot;
    if (IsDeviceName(name)) return EntryNameFault::Device;
    return EntryNameFault::None;
}

const char* EntryNameFaultText(EntryNameFault fault) {
    switch (fault) {
    case EntryNameFault::None: return "";
    case EntryNameFault::Empty: return "an empty name, '.' or '..' is no file name";
    case EntryNameFault::Separator: return "a name cannot hold '\\' or '/'";
    case EntryNameFault::Reserved: return "Windows file names cannot hold < > : \" | ? *";
    case EntryNameFault::Control: return "Windows file names cannot hold control characters";
    case EntryNameFault::Device:
        return "a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension) is no file on Windows";
    case EntryNameFault::TrailingDot:
        return "Windows drops a final dot or space, so the name would merge with another";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

bool IsSafeEntryName(const std::u16string& name) { return EntryNameFaultOf(name) == EntryNameFault::None; }

char16_t FoldEntryCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : static_cast<char16_t>(c + 0x20);
    // In these pairs the even unit is upper case: setting the low bit maps 0x100 to 0x101 and
    // leaves 0x101 alone. Below, 0x139 to 0x148 have odd upper units, so 0x139 becomes 0x13A.
    if (c >= 0x100 && c <= 0x137) return static_cast<char16_t>(c | 1);
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c >= 0x14A && c <= 0x177) return static_cast<char16_t>(c | 1);
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
    return c;
}

bool EqualEntryPathsNoCase(const std::u16string& a, const std::u16string& b) {
    // Folding keeps one unit for each unit, so paths of different lengths never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldEntryCase(a[i]) != FoldEntryCase(b[i])) return false;
    return true;
}

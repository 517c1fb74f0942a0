/*
 * Parses four-part version text into 16-bit parts and compares versions. The text parser does the
 * work. The uint64_t overload joins its two halves into one number, and the FileVersion overload
 * splits that number again with UnpackVersion, so all three overloads accept and reject the same
 * texts. CompareVersions packs both sides the same way and compares the two numbers.
 */
#include "sysutil/FileVersion.h"

#include <string>

namespace {

// A part is converted like wcstol on a 32-bit long: decimal digits, an
// out-of-range value sticks at 0x7FFFFFFF. Only the low 16 bits are kept.
constexpr uint32_t kLongMax = 0x7FFFFFFFu;

// A part that saturated at 0x7FFFFFFF comes out as 0xFFFF, that is 65535.
uint32_t PartValue(uint32_t accumulated) {
    return accumulated & 0xFFFFu;
}

}  // namespace

bool ParseVersionText(const char16_t* text, uint32_t& lowHalf, uint32_t& highHalf) {
    if (text == nullptr) {
        return false;
    }
    // Normalising comes first, so the position checks below see the text without spaces: " .1.2.3"
    // fails as a leading dot.
    std::u16string work;
    for (const char16_t* p = text; *p != u'\0'; ++p) {
        if (*p == u' ') {
            continue;
        }
        work.push_back(*p == u',' ? u'.' : *p);
    }

    uint32_t parts[4] = {0, 0, 0, 0};
    unsigned counter = 0;
    uint32_t value = 0;         // the digits seen since the last '.'
    size_t lastDot = std::u16string::npos;
    const size_t length = work.size();
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = work[i];
        if (c >= u'0' && c <= u'9') {
            const uint32_t digit = static_cast<uint32_t>(c - u'0');
            // The test runs before multiplying, so value * 10 + digit never goes past 0x7FFFFFFF,
            // and the value never wraps.
            value = value > (kLongMax - digit) / 10 ? kLongMax : value * 10 + digit;
            continue;
        }
        if (c != u'.') {
            return false;
        }
        // Every part must hold at least one digit: "1..2.3" fails at the second dot.
        const bool accepted = i != 0 && i + 1 != length &&
                              !(lastDot != std::u16string::npos && lastDot + 1 == i);
        if (!accepted) {
            return false;
        }
        lastDot = i;
        ++counter;
        if (counter > 3) {
            return false;
        }
        // Each dot closes the part before it. The fourth part is closed after the loop, so three
        // dots mean four parts.
        parts[counter - 1] = PartValue(value);
        value = 0;
    }
    if (counter != 3) {
        return false;
    }
    parts[3] = PartValue(value);
    highHalf = parts[0] << 16 | parts[1];
    lowHalf = parts[2] << 16 | parts[3];
    return true;
}

bool ParseVersionText(const char16_t* text, uint64_t& packed) {
    uint32_t low = 0;
    uint32_t high = 0;
    if (!ParseVersionText(text, low, high)) {
        return false;
    }
    packed = static_cast<uint64_t>(high) << 32 | low;
    return true;
}

bool ParseVersionText(const char16_t* text, FileVersion& version) {
    uint64_t packed = 0;
    if (!ParseVersionText(text, packed)) {
        return false;
    }
    version = UnpackVersion(packed);
    return true;
}

FileVersion UnpackVersion(uint64_t packed) {
    FileVersion version;
    version.major = static_cast<uint32_t>(packed >> 48) & 0xFFFFu;
    version.minor = static_cast<uint32_t>(packed >> 32) & 0xFFFFu;
    version.build = static_cast<uint32_t>(packed >> 16) & 0xFFFFu;
    version.revision = static_cast<uint32_t>(packed) & 0xFFFFu;
    return version;
}

int CompareVersions(const FileVersion& a, const FileVersion& b) {
    auto pack = [](const FileVersion& v) {
        // For parts below 65536, multiplying by 65536 matches the shifts of the packed form, so
        // major decides first, then minor, build and revision.
        return ((static_cast<uint64_t>(v.major) * 65536u + v.minor) * 65536u + v.build) * 65536u +
               v.revision;
    };
    const uint64_t pa = pack(a);
    const uint64_t pb = pack(b);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

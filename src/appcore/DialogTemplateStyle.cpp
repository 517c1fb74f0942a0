#include "appcore/DialogTemplateStyle.h"

namespace {

constexpr size_t kPlainHeaderBytes = 18;      // DLGTEMPLATE without its texts
constexpr size_t kExtendedHeaderBytes = 26;   // DLGTEMPLATEEX without its texts
constexpr size_t kExtendedStyleOffset = 12;   // version, signature, help id, extended style

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The offset of the style, or size when the bytes hold no template.
size_t StyleOffset(const uint8_t* bytes, size_t size) {
    if (!bytes) return size;
    if (size >= 4 && Word(bytes) == 1 && Word(bytes + 2) == 0xFFFF) {
        return size >= kExtendedHeaderBytes ? kExtendedStyleOffset : size;
    }
    return size >= kPlainHeaderBytes ? 0 : size;
}

}  // namespace

bool ReadTemplateStyle(const uint8_t* bytes, size_t size, uint32_t& style) {
    const size_t at = StyleOffset(bytes, size);
    if (at >= size) return false;
    style = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
            static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    return true;
}

bool ClearTemplateStyle(uint8_t* bytes, size_t size, uint32_t bits) {
    uint32_t style = 0;
    if (!ReadTemplateStyle(bytes, size, style)) return false;
    style &= ~bits;
    const size_t at = StyleOffset(bytes, size);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(style >> (8 * i));
    return true;
}

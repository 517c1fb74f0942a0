#include "package/X86BranchFilter.h"

namespace {

// Whether the bytes before `at` (as they were before filtering) end with an
// instruction whose last four bytes are a displacement from the end of the
// instruction: a call or jump (E8, E9), or a 64-bit load, store or address
// taken relative to the instruction pointer (REX.W 8B, 89, 8D with ModRM
// mod 00, r/m 101).
bool Relative(const uint8_t* data, size_t at) {
    if (at >= 1 && (data[at - 1] == 0xE8 || data[at - 1] == 0xE9)) return true;
    if (at < 3) return false;
    const uint8_t rex = data[at - 3], opcode = data[at - 2], modrm = data[at - 1];
    return (rex == 0x48 || rex == 0x4C) && (opcode == 0x8B || opcode == 0x89 || opcode == 0x8D) &&
           (modrm & 0xC7) == 0x05;
}

// The bytes that can come just before a displacement: E8, E9 and the
// ModRM bytes with mod 00, r/m 101. Most bytes are none of them, and the
// scan passes them by a lookup each.
struct LastOpcodeBytes {
    bool table[256] = {};
    constexpr LastOpcodeBytes() {
        table[0xE8] = table[0xE9] = true;
        for (int reg = 0; reg < 8; ++reg) table[0x05 | (reg << 3)] = true;
    }
};
constexpr LastOpcodeBytes kLastOpcodeBytes;

template <bool kEncode>
void Filter(uint8_t* data, size_t size, uint32_t position) {
    // Where the last unconverted displacement starts; none at first.
    size_t declined = 0;
    bool anyDeclined = false;
    for (size_t at = 1; at + 4 <= size;) {
        if (!kLastOpcodeBytes.table[data[at - 1]] || !Relative(data, at)) {
            ++at;
            continue;
        }
        const uint8_t last = data[at + 3];
        if ((anyDeclined && at - declined <= 3) || (last != 0x00 && last != 0xFF)) {
            declined = at;
            anyDeclined = true;
            ++at;
            continue;
        }
        uint32_t value = static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
                         (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(last) << 24);
        const uint32_t next = position + static_cast<uint32_t>(at) + 4;
        value = kEncode ? value + next : value - next;
        value &= 0x01FFFFFFu;
        if (value & 0x01000000u) value |= 0xFE000000u;
        data[at] = static_cast<uint8_t>(value);
        data[at + 1] = static_cast<uint8_t>(value >> 8);
        data[at + 2] = static_cast<uint8_t>(value >> 16);
        data[at + 3] = static_cast<uint8_t>(value >> 24);
        at += 4;
    }
}

}  // namespace

void EncodeX86Branches(uint8_t* data, size_t size, uint32_t position) { Filter<true>(data, size, position); }

void DecodeX86Branches(uint8_t* data, size_t size, uint32_t position) { Filter<false>(data, size, position); }

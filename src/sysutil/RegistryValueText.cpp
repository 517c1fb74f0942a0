#include "sysutil/RegistryValueText.h"

#include <cstring>

namespace {

// The white space atoi skips in the "C" locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of one hexadecimal digit, or -1.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

uint32_t RegistryDwordFromText(const char* text) {
    if (text == nullptr) return 0;
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Unsigned arithmetic wraps instead of overflowing; the low 32 bits of
    // the wrapped number are those of the number written.
    uint64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + static_cast<uint64_t>(*text - '0');
        ++text;
    }
    if (negative) value = 0u - value;
    return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}

ResultCode RegistryBinaryFromHex(const char* text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (text == nullptr) return ERR_INVALID_PARAMETER;
    const size_t length = std::strlen(text);
    if (length % 2 != 0) return ERR_INVALID_PARAMETER;
    std::vector<uint8_t> converted;
    converted.reserve(length / 2);
    for (size_t i = 0; i < length; i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return ERR_INVALID_PARAMETER;
        converted.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    bytes.swap(converted);
    return RESULT_OK;
}

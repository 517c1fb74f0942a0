/*
 * Writes numbers as text by peeling decimal digits off the low end into a small buffer, then
 * emitting them in reverse. SignedDecimalText does the work for AppendSignedDecimal, and
 * AppendHex8 takes fixed four-bit groups instead.
 */
#include "text/NumberText.h"

// Width only pads and never cuts: 42 with width 5 gives "00042", while 12345 with width 2 stays
// "12345", because count is 5 and the padding loop does not run.
void AppendDecimal(std::string& text, uint32_t value, unsigned width) {
    char digits[10];  // 4294967295
    unsigned count = 0;
    // A do-while, so a value of 0 still yields the single digit "0".
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (unsigned i = count; i < width; ++i) text.push_back('0');
    while (count != 0) text.push_back(digits[--count]);
}

std::u16string DecimalText16(uint64_t value) {
    char16_t digits[20];  // 18446744073709551615
    size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::u16string text;
    while (count != 0) text.push_back(digits[--count]);
    return text;
}

size_t SignedDecimalText(int32_t value, char (&text)[12]) {
    // The magnitude in unsigned arithmetic, which holds that of INT32_MIN.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t length = 0;
    // The sign goes in front of digits taken from the magnitude, so -7 gives "-7" and length 2,
    // with the NUL written after it.
    if (value < 0) text[length++] = '-';
    while (count != 0) text[length++] = digits[--count];
    text[length] = '\0';
    return length;
}

void AppendSignedDecimal(std::string& text, int32_t value) {
    char digits[12];
    text.append(digits, SignedDecimalText(value, digits));
}

void AppendHex8(std::string& text, uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Shifts from 28 down to 0 take one nibble each, most significant first, so 0xBEEF gives
    // "0000BEEF".
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(value >> shift) & 0xF]);
}

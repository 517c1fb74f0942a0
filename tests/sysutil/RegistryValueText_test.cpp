/*
 * Tests two converters from text to registry data. Decimal text becomes a 32-bit DWORD, read the
 * way atoi reads but wrapping past any range instead of overflowing. Hex digit pairs become bytes;
 * the output vector is replaced, and it is emptied whenever the text is refused.
 */
#include "sysutil/RegistryValueText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(RegistryDwordFromText, ReadsAsAtoiAndKeepsTheLow32Bits) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // "4294967297" is 2^32 + 1, so only the low bit survives and the result is 1. Negating it
    // gives -1 modulo 2^32, which is 0xFFFFFFFF.
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-1", 0xFFFFFFFFu},
        {"+7", 7},
        {"  \t\n 42", 42},
        {"- 5", 0},  // a sign must be followed by the digits
        {"--5", 0},
        {"0x10", 0},  // decimal only: reading stops at the 'x'
        {"2147483647", 0x7FFFFFFFu},
        {"2147483648", 0x80000000u},
        {"-2147483648", 0x80000000u},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0},
        {"4294967297", 1},
        {"-4294967297", 0xFFFFFFFFu},
        // Past the 64-bit range the number wraps instead of overflowing.
        {"18446744073709551616", 0},
        // 10^32 - 1: 10^32 is a multiple of 2^32, so the low bits are those of -1.
        {"99999999999999999999999999999999", 0xFFFFFFFFu},
        {"1 2", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegistryDwordFromText(c.text), c.expected) << '"' << c.text << '"';
    }
    // A null pointer reads as 0 here, while RegistryBinaryFromHex refuses it.
    EXPECT_EQ(RegistryDwordFromText(nullptr), 0u);
}

TEST(RegistryBinaryFromHex, PairsOfDigitsBecomeBytes) {
    struct Case {
        const char* text;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"0A0b", {0x0A, 0x0B}},
        {"00", {0x00}},
        {"ffFF10", {0xFF, 0xFF, 0x10}},
        {"0123456789abcdefABCDEF", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The vector starts with 0x55 so that each case shows the result replaces what was there
        // rather than adding to it.
        std::vector<uint8_t> bytes{0x55};
        EXPECT_EQ(RegistryBinaryFromHex(c.text, bytes), RESULT_OK) << c.text;
        EXPECT_EQ(bytes, c.expected) << c.text;
    }
}

TEST(RegistryBinaryFromHex, RejectsOddLengthsSeparatorsPrefixesAndOtherCharacters) {
    // These cover an odd digit count, a non-hex digit, separators between pairs, a 0x prefix and
    // whitespace at either end.
    const char* const bad[] = {"ABC", "0G", "G0", "0", "0A 0B", "0A,0B", "0x0A", "0A-", " 0A0", "0A\n"};
    for (const char* text : bad) {
        std::vector<uint8_t> bytes{0x55};
        EXPECT_EQ(RegistryBinaryFromHex(text, bytes), ERR_INVALID_PARAMETER) << '"' << text << '"';
        // A refused text leaves no bytes, neither the earlier 0x55 nor any pairs read before the
        // bad character.
        EXPECT_TRUE(bytes.empty()) << text;
    }
    std::vector<uint8_t> bytes;
    EXPECT_EQ(RegistryBinaryFromHex(nullptr, bytes), ERR_INVALID_PARAMETER);
}

/*
 * Compares AppendDecimal, DecimalText16, AppendSignedDecimal and AppendHex8 with what snprintf
 * writes for the same value, so each must pad, sign and spell digits exactly as printf does.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "text/NumberText.h"

namespace {

// Each against the printf format it stands for, at the edges of its range.
TEST(NumberText, WritesWhatPrintfWrites) {
    struct Case {
        uint32_t value;
        unsigned width;
    };
    // Width is a minimum, never a cut: 0 in 4 gives "0000", 12345 in 4 gives all five digits.
    const Case unsignedCases[] = {{0, 1}, {7, 1}, {10, 1}, {4294967295u, 1}, {0, 4},
                                  {5, 2}, {59, 2}, {100, 2}, {999, 3}, {2026, 4},
                                  {12345, 4}, {4294967295u, 12}};
    for (const Case& c : unsignedCases) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%0*u", static_cast<int>(c.width), c.value);
        // Starts from "x" to show the digits are appended after existing text rather than
        // replacing it.
        std::string text = "x";
        AppendDecimal(text, c.value, c.width);
        EXPECT_EQ(std::string("x") + expected, text) << c.value << " in " << c.width;
    }

    const uint64_t wideCases[] = {0, 9, 10, 4294967295u, 4294967296u, 18446744073709551615u};
    for (uint64_t value : wideCases) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(value));
        EXPECT_EQ(std::u16string(expected, expected + std::strlen(expected)), DecimalText16(value)) << value;
    }

    // INT_MIN has no positive counterpart in int32_t, so it tests the sign handling at its edge.
    const int32_t signedCases[] = {0, 1, -1, 9, -10, 1033, INT_MAX, INT_MIN};
    for (int32_t value : signedCases) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d", static_cast<int>(value));
        std::string text;
        AppendSignedDecimal(text, value);
        EXPECT_EQ(expected, text) << value;
    }

    const uint32_t hexCases[] = {0, 0xA, 0x80070005u, 0xE0600001u, 0xFFFFFFFFu, 0x0000BEEF};
    for (uint32_t value : hexCases) {
        char expected[16];
        // Upper-case, zero-padded to eight digits: 0xA gives "0000000A".
        std::snprintf(expected, sizeof expected, "%08X", static_cast<unsigned>(value));
        std::string text;
        AppendHex8(text, value);
        EXPECT_EQ(expected, text) << value;
    }
}

}  // namespace

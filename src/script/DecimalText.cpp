/*
 * Parses a text's leading decimal number with strtoll and clamps it into int.
 */
#include "script/DecimalText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

bool ReadDecimal(const char* text, int& number) {
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (end == text) return false;
    // Example: "3000000000" becomes INT_MAX.
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    number = static_cast<int>(value);
    return true;
}

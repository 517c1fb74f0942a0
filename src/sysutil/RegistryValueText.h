#pragma once
// Conversions of an <AddRegister> element's ValueData text into the bytes of
// a REG_DWORD or REG_BINARY value. Pure functions over narrow text (the
// value's ANSI form), so they are tested natively as tables.
#include <cstdint>
#include <vector>

#include "ResultCode.h"

// A REG_DWORD from decimal text, read the way atoi reads: leading white
// space skipped, an optional sign, then decimal digits up to the first
// other character; no digits give 0. A number outside the 32-bit range is
// read as a 64-bit one (wrapping, never undefined) and its low 32 bits are
// kept, so "-1" and "4294967295" both give 0xFFFFFFFF and "4294967296"
// gives 0. A null text gives 0.
uint32_t RegistryDwordFromText(const char* text);

// REG_BINARY bytes from hexadecimal text: each pair of characters is one
// byte, the first one its high half; '0'-'9', 'A'-'F' and 'a'-'f' only, no
// separators and no prefix. `bytes` gets length / 2 bytes. An odd length or
// any other character gives ERR_INVALID_PARAMETER and leaves `bytes` empty;
// a null text is ERR_INVALID_PARAMETER too. An empty text gives no bytes.
ResultCode RegistryBinaryFromHex(const char* text, std::vector<uint8_t>& bytes);

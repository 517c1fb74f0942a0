#pragma once
// Numbers as text, the way printf writes them for the few formats the
// engine uses, without printf: the installer stub would otherwise carry
// MinGW's C99 printf with its floating-point conversions for them.
#include <cstddef>
#include <cstdint>
#include <string>

// `value` in decimal, zeros in front up to `width` digits ("%0*u").
void AppendDecimal(std::string& text, uint32_t value, unsigned width = 1);

// `value` in decimal as UTF-16 text ("%llu"), for the engine's wide texts.
std::u16string DecimalText16(uint64_t value);

// `value` in decimal, '-' in front of a negative one ("%d").
void AppendSignedDecimal(std::string& text, int32_t value);
// The same into `text`, with its NUL; answers the length.
size_t SignedDecimalText(int32_t value, char (&text)[12]);

// `value` as eight upper-case hexadecimal digits ("%08X").
void AppendHex8(std::string& text, uint32_t value);

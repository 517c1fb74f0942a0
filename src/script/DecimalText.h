#pragma once
// Reads a signed decimal number the way "%d" does: leading white space
// skipped, an optional sign, then digits up to the first non-digit. False
// when no digit follows. Numbers beyond int are held at its limits.
bool ReadDecimal(const char* text, int& number);

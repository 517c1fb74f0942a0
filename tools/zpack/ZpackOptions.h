#pragma once
// Small helpers shared by the packer's package, list and extract commands.
#include <cstdint>
#include <string>

// Recognises "--NAME VALUE" and "--NAME=VALUE" at argv[i] for `name` given as
// "--NAME". Returns false when argv[i] is another argument. On a match,
// `value` points at the value (null when it is missing) and i is moved past
// what was consumed.
bool TakeOption(int argc, char** argv, int& i, const char* name, const char*& value);

// Parses a code page number that the converter knows; false otherwise.
bool ParseCodePage(const char* text, uint32_t& codePage);

// UTF-8 (the file system's names) to UTF-16 and back. Utf8ToWide fails for
// bytes that are not valid UTF-8.
bool Utf8ToWide(const std::string& text, std::u16string& wide);
std::string WideToUtf8(const std::u16string& wide);

// Prints "zpack: MESSAGE" on stderr and returns the exit status for errors.
int Fail(const std::string& message);
// The same for a command line that cannot be used.
int UsageFail(const std::string& message);

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

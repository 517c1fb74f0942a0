#pragma once
// Small helpers shared by the packer's package, list and extract commands.
#include <cstdint>
#include <string>

// Recognises "--NAME VALUE" and "--NAME=VALUE" at argv[i] for `name` given as
// "--NAME". Returns false when argv[i] is another argument. On a match,
// `value` points at the value (null when it is missing) and i is moved past
// what was consumed.
bool TakeOption(int argc, char** argv, int& i, const char* name, const char*& value);

// The ANSI code pages the installer is built for: Western (1252),
// Simplified Chinese (936) and Traditional Chinese (950) Windows.
constexpr uint32_t kCodePages[] = {1252, 936, 950};
// "1252, 936 or 950", for help and messages.
std::string CodePageList();

// Parses one of kCodePages; false otherwise.
bool ParseCodePage(const char* text, uint32_t& codePage);

// The first of kCodePages other than `tried` that holds `name`; 0 when none.
uint32_t CodePageHolding(const std::u16string& name, uint32_t tried);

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

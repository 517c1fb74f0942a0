#pragma once
// Code-page conversion behind one interface: MultiByteToWideChar and
// WideCharToMultiByte on Windows (CodePage_win.cpp), an iconv equivalent
// natively (CodePage_posix.cpp). UTF-16 is held as 16-bit units on both.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t CODEPAGE_ANSI = 0;      // CP_ACP: the system's ANSI code page
constexpr uint32_t CODEPAGE_UTF8 = 65001;  // CP_UTF8

// Decodes `length` bytes of `text` from `codePage` (0 = the ANSI code page)
// into UTF-16. Characters the code page cannot map are replaced as
// MultiByteToWideChar does. Returns false when the code page is unknown or
// the conversion fails; `out` is then unspecified.
bool DecodeToWide(uint32_t codePage, const char* text, size_t length, std::u16string& out);

// Encodes UTF-16 into `codePage` (0 = the ANSI code page), characters the
// code page cannot represent replaced as WideCharToMultiByte does.
bool EncodeFromWide(uint32_t codePage, const char16_t* text, size_t length, std::string& out);

// Like EncodeFromWide, but fails when any character cannot be represented
// exactly (used by the packer to refuse names the target cannot hold).
bool EncodeFromWideExact(uint32_t codePage, const char16_t* text, size_t length, std::string& out);

// The code page that CODEPAGE_ANSI stands for.
uint32_t AnsiCodePage();

// Natively the ANSI code page is a setting (1252 unless changed), so tests
// can run as a Western or a Chinese system. On Windows it is the system's
// and this returns false without changing anything.
bool SetAnsiCodePage(uint32_t codePage);

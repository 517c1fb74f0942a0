// Code-page conversion on Windows: the system's own functions, no flags.
#include "text/CodePage.h"

#include <windows.h>

// The reinterpret_casts to wchar_t buffers below rely on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units must be two bytes");

// The first call measures and the second fills; lengths above INT_MAX are refused because the API
// takes an int, and flags 0 make invalid bytes come out replaced rather than failing.
bool DecodeToWide(uint32_t codePage, const char* text, size_t length, std::u16string& out) {
    out.clear();
    if (length == 0) return true;
    if (length > 0x7FFFFFFF) return false;
    int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    int done = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length),
                                   reinterpret_cast<wchar_t*>(&out[0]), n);
    // A short second pass leaves `out` empty, never holding part of a conversion.
    if (done != n) {
        out.clear();
        return false;
    }
    return true;
}

// Both encoders share this two-pass shape; usedDefault, when given, is filled by both passes.
static bool Encode(uint32_t codePage, DWORD flags, BOOL* usedDefault, const char16_t* text,
                   size_t length, std::string& out) {
    out.clear();
    if (length == 0) return true;
    if (length > 0x7FFFFFFF) return false;
    const wchar_t* w = reinterpret_cast<const wchar_t*>(text);
    int n = WideCharToMultiByte(codePage, flags, w, static_cast<int>(length), nullptr, 0, nullptr,
                                usedDefault);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    int done = WideCharToMultiByte(codePage, flags, w, static_cast<int>(length), &out[0], n,
                                   nullptr, usedDefault);
    if (done != n) {
        out.clear();
        return false;
    }
    return true;
}

bool EncodeFromWide(uint32_t codePage, const char16_t* text, size_t length, std::string& out) {
    return Encode(codePage, 0, nullptr, text, length, out);
}

bool EncodeFromWideExact(uint32_t codePage, const char16_t* text, size_t length, std::string& out) {
    // These two code pages accept no used-default pointer, so exactness comes from
    // WC_ERR_INVALID_CHARS, which fails on invalid UTF-16 such as a lone surrogate.
    if (codePage == CP_UTF8 || codePage == 54936)
        return Encode(codePage, WC_ERR_INVALID_CHARS, nullptr, text, length, out);
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS stops look-alike substitutes, so any character without an exact mapping
    // sets usedDefault and the text is refused.
    if (!Encode(codePage, WC_NO_BEST_FIT_CHARS, &usedDefault, text, length, out)) return false;
    return !usedDefault;
}

uint32_t AnsiCodePage() { return GetACP(); }

// The system's ANSI code page cannot be changed here.
bool SetAnsiCodePage(uint32_t) { return false; }

/*
 * Helpers shared by the zpack commands: option matching, parsing and listing of the supported code
 * pages, UTF-8/UTF-16 conversion through the text code page module, and two failure reporters that
 * print to stderr and return the exit statuses. None of them keeps state.
 */
#include "ZpackOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/CodePage.h"

bool TakeOption(int argc, char** argv, int& i, const char* name, const char*& value) {
    size_t length = std::strlen(name);
    const char* arg = argv[i];
    if (std::strncmp(arg, name, length) != 0) return false;
    if (arg[length] == '=') {
        value = arg + length + 1;
        ++i;
        return true;
    }
    // An argument that only shares the prefix, such as "--entryX", is a different argument, so the
    // caller tries its other cases.
    if (arg[length] != '\0') return false;
    // When the option is the last argument, value is null and only the option is consumed, so the
    // caller can report the missing value.
    value = i + 1 < argc ? argv[i + 1] : nullptr;
    i += value ? 2 : 1;
    return true;
}

bool ParseCodePage(const char* text, uint32_t& codePage) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // Decimal only: errno catches overflow and *end catches trailing text, so "936" passes and
    // "936x" fails; the number must then equal an entry of kCodePages.
    if (errno != 0 || *end != '\0') return false;
    for (uint32_t known : kCodePages) {
        if (value != known) continue;
        codePage = known;
        return true;
    }
    return false;
}

std::string CodePageList() {
    std::string text;
    const size_t count = sizeof kCodePages / sizeof kCodePages[0];
    for (size_t i = 0; i < count; ++i) {
        // With three pages this gives "1252, 936 or 950".
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += std::to_string(kCodePages[i]);
    }
    return text;
}

uint32_t CodePageHolding(const std::u16string& name, uint32_t tried) {
    for (uint32_t codePage : kCodePages) {
        std::string bytes;
        // Pages are tried in table order and the first whose exact encoding of the name succeeds
        // wins.
        if (codePage != tried && EncodeFromWideExact(codePage, name.data(), name.size(), bytes)) return codePage;
    }
    return 0;
}

bool Utf8ToWide(const std::string& text, std::u16string& wide) {
    // The decoder replaces bad bytes instead of failing, so a name is valid
    // exactly when it comes back unchanged.
    if (!DecodeToWide(CODEPAGE_UTF8, text.data(), text.size(), wide)) return false;
    std::string back;
    return EncodeFromWideExact(CODEPAGE_UTF8, wide.data(), wide.size(), back) && back == text;
}

std::string WideToUtf8(const std::u16string& wide) {
    std::string out;
    // The conversion's result is not checked; out is returned as it stands.
    EncodeFromWide(CODEPAGE_UTF8, wide.data(), wide.size(), out);
    return out;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "zpack: %s\n", message.c_str());
    return kExitError;
}

int UsageFail(const std::string& message) {
    Fail(message);
    return kExitUsage;
}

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
    if (arg[length] != '\0') return false;
    value = i + 1 < argc ? argv[i + 1] : nullptr;
    i += value ? 2 : 1;
    return true;
}

bool ParseCodePage(const char* text, uint32_t& codePage) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > 65535) return false;
    std::string probe;
    if (!EncodeFromWide(static_cast<uint32_t>(value), u"A", 1, probe)) return false;
    codePage = static_cast<uint32_t>(value);
    return true;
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

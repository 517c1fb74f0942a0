// Code-page conversion natively, over iconv. It behaves like the Windows
// functions for what the engine uses: invalid input is replaced (U+FFFD when
// decoding, '?' when encoding) rather than failing the whole text.
#include "text/CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <vector>

namespace {

std::atomic<uint32_t> g_ansiCodePage{1252};

// iconv's name for a Windows code page; empty when unknown.
std::string IconvName(uint32_t codePage) {
    switch (codePage) {
    case 65001: return "UTF-8";
    case 54936: return "GB18030";
    case 20936: return "GB2312";
    case 936: return "CP936";
    case 950: return "CP950";
    case 932: return "CP932";
    case 949: return "CP949";
    case 28591: return "ISO-8859-1";
    case 20127: return "ASCII";
    default: break;
    }
    if ((codePage >= 1250 && codePage <= 1258) || codePage == 437 || codePage == 850 ||
        codePage == 866 || codePage == 874) {
        char name[16];
        std::snprintf(name, sizeof name, "CP%u", codePage);
        return name;
    }
    return std::string();
}

uint32_t Resolve(uint32_t codePage) { return codePage == CODEPAGE_ANSI ? AnsiCodePage() : codePage; }

// Opening a converter loads its code page's module and closing the last one
// unloads it again, which costs far more than converting a name. Each thread
// keeps the converters it has opened and reuses them.
class ConverterCache {
public:
    ~ConverterCache() {
        for (Item& item : items_) iconv_close(item.cd);
    }
    iconv_t Get(const std::string& to, const std::string& from) {
        for (Item& item : items_)
            if (item.to == to && item.from == from) return item.cd;
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1)) items_.push_back(Item{to, from, cd});
        return cd;
    }

private:
    struct Item {
        std::string to, from;
        iconv_t cd;
    };
    std::vector<Item> items_;
};

thread_local ConverterCache t_converters;

// One conversion at a time per thread: the handle is borrowed from the cache
// and starts from the initial state.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(t_converters.Get(to, from)) {
        if (ok()) Reset();
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts one piece; returns false on EILSEQ/EINVAL with `in` left at
    // the offending input.
    bool Run(char*& in, size_t& inLeft, std::string& out) {
        char buf[1024];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buf, sizeof buf - oLeft);
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                return false;
            }
        }
        char* o = buf;
        size_t oLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &o, &oLeft);
        out.append(buf, sizeof buf - oLeft);
        return true;
    }
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

}  // namespace

uint32_t AnsiCodePage() { return g_ansiCodePage.load(); }

bool SetAnsiCodePage(uint32_t codePage) {
    if (codePage == CODEPAGE_ANSI || IconvName(codePage).empty()) return false;
    g_ansiCodePage.store(codePage);
    return true;
}

bool DecodeToWide(uint32_t codePage, const char* text, size_t length, std::u16string& out) {
    out.clear();
    std::string from = IconvName(Resolve(codePage));
    if (from.empty()) return false;
    if (length == 0) return true;
    Converter cv("UTF-16LE", from);
    if (!cv.ok()) return false;
    std::string bytes;
    char* in = const_cast<char*>(text);
    size_t left = length;
    while (!cv.Run(in, left, bytes)) {
        // Invalid or truncated input: one replacement character per bad byte.
        bytes.push_back(static_cast<char>(0xFD));
        bytes.push_back(static_cast<char>(0xFF));
        ++in;
        --left;
        cv.Reset();
    }
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return true;
}

static bool Encode(uint32_t codePage, const char16_t* text, size_t length, std::string& out,
                   bool exact) {
    out.clear();
    uint32_t cp = Resolve(codePage);
    std::string to = IconvName(cp);
    if (to.empty()) return false;
    if (length == 0) return true;
    Converter cv(to, "UTF-16LE");
    if (!cv.ok()) return false;
    std::string units;
    units.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        units.push_back(static_cast<char>(text[i] & 0xFF));
        units.push_back(static_cast<char>(text[i] >> 8));
    }
    char* in = &units[0];
    size_t left = units.size();
    while (!cv.Run(in, left, out)) {
        if (exact) {
            out.clear();
            return false;
        }
        // Unrepresentable character (or a lone surrogate): one replacement.
        if (cp == 65001 || cp == 54936) {
            out.append(cp == 65001 ? "\xEF\xBF\xBD" : "\x84\x31\xA4\x37");
        } else {
            out.push_back('?');
        }
        size_t skip = left >= 2 ? 2 : left;
        in += skip;
        left -= skip;
        cv.Reset();
    }
    return true;
}

bool EncodeFromWide(uint32_t codePage, const char16_t* text, size_t length, std::string& out) {
    return Encode(codePage, text, length, out, false);
}

bool EncodeFromWideExact(uint32_t codePage, const char16_t* text, size_t length, std::string& out) {
    return Encode(codePage, text, length, out, true);
}

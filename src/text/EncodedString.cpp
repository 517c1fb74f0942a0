/*
 * Keeps one text in three forms: UTF-16, the ANSI code page and a chosen target code page. Every
 * assign, append and replace first works out the new UTF-16 text and hands it to Rebuild, which
 * encodes both byte forms and stores all fields only when both encodings succeed, else clears the
 * whole string. Sources that may point into this string are copied before anything is cleared. An
 * empty text or a failed conversion always ends in the default state: no storage and a UTF-8
 * target.
 */
#include "text/EncodedString.h"

#include <cstring>
#include <utility>

#include "text/CodePage.h"
#include "text/NumberText.h"

namespace {

size_t WideLen(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

}  // namespace

EncodedString::EncodedString() : codePage_(CODEPAGE_UTF8) {}

EncodedString::EncodedString(const EncodedString& other)
    : ansi_(other.ansi_), wide_(other.wide_), encoded_(other.encoded_), codePage_(other.codePage_) {}

EncodedString::EncodedString(EncodedString&& other) noexcept
    : ansi_(std::move(other.ansi_)),
      wide_(std::move(other.wide_)),
      encoded_(std::move(other.encoded_)),
      codePage_(other.codePage_) {
    // The source is left in the default state, not an unspecified one.
    other.Clear();
}

EncodedString& EncodedString::operator=(const EncodedString& other) {
    if (this != &other) {
        ansi_ = other.ansi_;
        wide_ = other.wide_;
        encoded_ = other.encoded_;
        codePage_ = other.codePage_;
    }
    return *this;
}

EncodedString& EncodedString::operator=(EncodedString&& other) noexcept {
    if (this != &other) {
        ansi_ = std::move(other.ansi_);
        wide_ = std::move(other.wide_);
        encoded_ = std::move(other.encoded_);
        codePage_ = other.codePage_;
        other.Clear();
    }
    return *this;
}

EncodedString::~EncodedString() = default;

// Swapping with temporaries gives up the capacity, which clear() would keep.
void EncodedString::Clear() {
    // An empty string owns no storage at all.
    std::string().swap(ansi_);
    std::u16string().swap(wide_);
    std::string().swap(encoded_);
    codePage_ = CODEPAGE_UTF8;
}

// An empty text or a failed encoding clears everything, so the three forms never disagree.
void EncodedString::Rebuild(std::u16string&& wide, uint32_t codePage) {
    std::string ansi;
    std::string encoded;
    if (wide.empty() || !EncodeFromWide(CODEPAGE_ANSI, wide.data(), wide.size(), ansi) ||
        !EncodeFromWide(codePage, wide.data(), wide.size(), encoded)) {
        Clear();
        return;
    }
    wide_ = std::move(wide);
    ansi_ = std::move(ansi);
    encoded_ = std::move(encoded);
    codePage_ = codePage;
}

// The new text is built in a copy, so the current contents stay until Rebuild; the target becomes
// targetCodePage, which is why the AppendWide and AppendAnsi calls reset it to UTF-8.
void EncodedString::AppendUtf16(const char16_t* text, size_t length, uint32_t targetCodePage) {
    if (!text || length == 0) return;
    std::u16string next;
    next.reserve(wide_.size() + length);
    next = wide_;
    next.append(text, length);
    Rebuild(std::move(next), targetCodePage);
}

// An empty text, or one that fails to decode from the source code page, gives an empty string.
EncodedString EncodedString::FromText(const char* text, uint32_t sourceCodePage,
                                      uint32_t targetCodePage) {
    EncodedString s;
    if (!text || !*text) return s;
    std::u16string wide;
    if (!DecodeToWide(sourceCodePage, text, std::strlen(text), wide)) return s;
    s.AppendUtf16(wide.data(), wide.size(), targetCodePage);
    return s;
}

EncodedString EncodedString::FromWide(const char16_t* text, uint32_t targetCodePage) {
    EncodedString s;
    s.AppendUtf16(text, WideLen(text), targetCodePage);
    return s;
}

EncodedString EncodedString::FromInt(int number) {
    // Twelve chars hold the longest int, "-2147483648", with its terminator.
    char text[12];
    SignedDecimalText(number, text);
    EncodedString s;
    s.AppendAnsi(text);
    return s;
}

void EncodedString::AssignAnsi(const char* text) {
    Clear();
    AppendAnsi(text);
}

void EncodedString::AssignWide(const char16_t* text) {
    // A pointer into this string's own UTF-16 storage, up to its terminator, is copied first
    // because Clear frees that storage.
    if (text && text >= wide_.data() && text <= wide_.data() + wide_.size()) {
        std::u16string copy(text);  // the text lives inside this string
        AssignWide(copy);
        return;
    }
    Clear();
    AppendWide(text);
}

void EncodedString::AssignWide(const std::u16string& text) {
    // Copied first because `text` may be wide_ itself.
    std::u16string copy(text);
    Clear();
    AppendUtf16(copy.data(), copy.size(), CODEPAGE_UTF8);
}

void EncodedString::Assign(const EncodedString& other) {
    // Without this check, Clear would erase the source before it is read.
    if (this == &other) return;
    Clear();
    Append(other);
}

void EncodedString::AppendAnsi(const char* text) {
    if (!text || !*text) return;
    std::u16string wide;
    if (!DecodeToWide(CODEPAGE_ANSI, text, std::strlen(text), wide)) return;
    AppendUtf16(wide.data(), wide.size(), CODEPAGE_UTF8);
}

void EncodedString::AppendWide(const char16_t* text) {
    AppendUtf16(text, WideLen(text), CODEPAGE_UTF8);
}

void EncodedString::AppendWide(const std::u16string& text) {
    AppendUtf16(text.data(), text.size(), CODEPAGE_UTF8);
}

void EncodedString::Append(const EncodedString& other) {
    if (other.IsEmpty()) return;
    std::u16string copy(other.wide_);  // other may be this string
    // The result takes the other string's target code page, not this one's.
    AppendUtf16(copy.data(), copy.size(), other.codePage_);
}

// Only the target form changes; the UTF-16 and ANSI forms stay. An empty string returns false, and
// the same code page returns true without work.
bool EncodedString::Reencode(uint32_t codePage) {
    if (IsEmpty()) return false;
    if (codePage == codePage_) return true;
    std::string encoded;
    if (!EncodeFromWide(codePage, wide_.data(), wide_.size(), encoded)) return false;
    encoded_ = std::move(encoded);
    codePage_ = codePage;
    return true;
}

// Replaces matches from left to right without overlap, so "aaa" with "aa" to "b" gives "ba"; a
// null `to` deletes the matches. pos stays 0 only when nothing matched, since every hit moves it
// past a non-empty match.
void EncodedString::Replace(const char16_t* from, const char16_t* to) {
    size_t fromLen = WideLen(from);
    if (IsEmpty() || fromLen == 0) return;
    std::u16string what(from, fromLen);
    std::u16string with(to ? to : u"");
    std::u16string result;
    result.reserve(wide_.size());
    size_t pos = 0;
    for (;;) {
        size_t hit = wide_.find(what, pos);
        if (hit == std::u16string::npos) break;
        result.append(wide_, pos, hit - pos);
        result.append(with);
        pos = hit + fromLen;
    }
    if (pos == 0) return;  // nothing replaced
    result.append(wide_, pos, std::u16string::npos);
    Rebuild(std::move(result), codePage_);
}

void EncodedString::Replace(const EncodedString& from, const EncodedString& to) {
    // Copied because either argument may be this string.
    std::u16string what(from.wide_);
    std::u16string with(to.wide_);
    Replace(what.c_str(), with.c_str());
}

// The pointers stay valid only until the next change to this string.
const char16_t* EncodedString::Wide() const { return wide_.c_str(); }
const char* EncodedString::Ansi() const { return ansi_.c_str(); }
const char* EncodedString::Encoded() const { return encoded_.c_str(); }
uint32_t EncodedString::CodePage() const { return codePage_; }

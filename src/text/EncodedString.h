#pragma once
// EncodedString: the engine's everyday text value. It keeps one text in
// three forms at once: UTF-16 (the master), the system's ANSI code page,
// and a chosen code page (UTF-8 unless set otherwise). Every change
// recomputes both narrow forms from the UTF-16 form. An empty string holds
// no storage; every accessor then gives an empty text.
#include <cstdint>
#include <string>

class EncodedString {
public:
    EncodedString();  // empty, code page 65001
    EncodedString(const EncodedString& other);
    EncodedString(EncodedString&& other) noexcept;
    EncodedString& operator=(const EncodedString& other);
    EncodedString& operator=(EncodedString&& other) noexcept;
    ~EncodedString();

    // Text decoded from sourceCodePage (0 = ANSI), encoded form in targetCodePage.
    static EncodedString FromText(const char* text, uint32_t sourceCodePage, uint32_t targetCodePage);
    static EncodedString FromWide(const char16_t* text, uint32_t targetCodePage);
    // The number as "%d" read as ANSI text; encoded form UTF-8.
    static EncodedString FromInt(int number);

    void AssignAnsi(const char* text);
    void AssignWide(const char16_t* text);
    void AssignWide(const std::u16string& text);
    void Assign(const EncodedString& other);
    void AppendAnsi(const char* text);
    void AppendWide(const char16_t* text);
    void AppendWide(const std::u16string& text);
    void Append(const EncodedString& other);

    // Recomputes the encoded form in codePage. Fails for an empty string or
    // when the conversion fails (string unchanged); succeeds at once when
    // the code page is already the string's.
    bool Reencode(uint32_t codePage);

    // Replaces every occurrence of `from` (exact UTF-16 match), scanning on
    // after the inserted text; the code page stays.
    void Replace(const char16_t* from, const char16_t* to);
    void Replace(const EncodedString& from, const EncodedString& to);

    const char16_t* Wide() const;
    const char* Ansi() const;
    const char* Encoded() const;
    uint32_t CodePage() const;

    bool IsEmpty() const { return wide_.empty(); }
    size_t WideLength() const { return wide_.size(); }
    const std::u16string& WideString() const { return wide_; }

private:
    void Clear();
    void AppendUtf16(const char16_t* text, size_t length, uint32_t targetCodePage);
    void Rebuild(std::u16string&& wide, uint32_t codePage);

    std::string ansi_;
    std::u16string wide_;
    std::string encoded_;
    uint32_t codePage_;
};

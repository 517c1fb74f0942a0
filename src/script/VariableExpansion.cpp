/*
 * Expands $(name) references by rewriting the whole text repeatedly between two buffers of fixed
 * capacity that swap roles each pass. ExpandReferences sizes both to twice the input length,
 * copies the text into the first and calls ExpandPass until a pass substitutes nothing. Each pass
 * copies plain text as it is, looks names up with GetVariable and appends each value escaped by
 * EscapeXmlValue. The number of top-level table entries bounds the passes, and every failure
 * records its cause in the report through Fail.
 */
#include "script/VariableExpansion.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/OutOfMemory.h"
#include "script/VariableTable.h"

namespace {

// These are the five entities EscapeXmlValue leaves alone. strncmp stops at the value's
// terminating zero, so a value ending in "&am" matches none of them.
const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};

bool StartsEntity(const char* at) {
    for (const char* entity : kEntities)
        if (std::strncmp(at, entity, std::strlen(entity)) == 0) return true;
    return false;
}

// One text buffer of fixed capacity: every append checks that the text so
// far, the piece and a terminating zero fit.
class TextBuffer {
public:
    explicit TextBuffer(size_t capacity)
        : data_(new (std::nothrow) char[capacity]), capacity_(capacity), length_(0) {
        if (data_) data_[0] = 0;
    }
    bool ok() const { return data_ != nullptr; }
    bool Append(const char* piece, size_t count) {
        // This refuses a piece unless length + count + 1 <= capacity, written without the sum so
        // it cannot overflow. With capacity 10 and length 3, a piece of 6 fits (3 <= 10 - 6 - 1)
        // and a piece of 7 does not.
        if (count >= capacity_ || length_ > capacity_ - count - 1) return false;
        std::memcpy(data_.get() + length_, piece, count);
        length_ += count;
        data_[length_] = 0;
        return true;
    }
    void Clear() {
        length_ = 0;
        data_[0] = 0;
    }
    const char* Text() const { return data_.get(); }
    size_t Length() const { return length_; }

private:
    std::unique_ptr<char[]> data_;
    size_t capacity_;
    size_t length_;
};

// An absent table or a failed count gives 0, which makes the first pass already the last.
size_t CountEntries(XmlNode table) {
    uint32_t count = 0;
    if (!table || XmlGetChildElements(table, nullptr, &count) != RESULT_OK) return 0;
    return count;
}

ResultCode Fail(ExpansionReport& report, ExpansionFault fault, ResultCode code) {
    report.fault = fault;
    return code;
}

// One pass from `in` into `out`. Sets `substituted` when it replaced a
// reference.
ResultCode ExpandPass(const TextBuffer& in, XmlNode table, bool mustBeLast, TextBuffer& out,
                      bool& substituted, ExpansionReport& report) {
    out.Clear();
    substituted = false;
    const char* text = in.Text();
    const char* end = text + in.Length();
    const char* read = text;
    for (;;) {
        const char* ref = std::strstr(read, "$(");
        if (!ref) {
            if (!out.Append(read, static_cast<size_t>(end - read)))
                return Fail(report, EXPANSION_TOO_LONG, ERR_BUFFER_TOO_SMALL);
            return RESULT_OK;
        }
        report.offset = static_cast<size_t>(ref - text);
        report.name.clear();
        if (!out.Append(read, static_cast<size_t>(ref - read)))
            return Fail(report, EXPANSION_TOO_LONG, ERR_BUFFER_TOO_SMALL);
        const char* nameStart = ref + 2;
        // The name runs to the first ")" anywhere later in the text, across lines and across
        // further "$(" alike.
        const char* close = std::strchr(nameStart, ')');
        if (!close) return Fail(report, EXPANSION_UNTERMINATED, ERR_BAD_DATA);
        size_t nameLength = static_cast<size_t>(close - nameStart);
        // This is checked before copying, so `name` below (127 bytes plus a zero) cannot overflow.
        // The report keeps the first 127 bytes.
        if (nameLength > VARIABLE_NAME_MAX) {
            report.name.assign(nameStart, VARIABLE_NAME_MAX);
            return Fail(report, EXPANSION_NAME_TOO_LONG, ERR_BAD_DATA);
        }
        char name[VARIABLE_NAME_MAX + 1];
        std::memcpy(name, nameStart, nameLength);
        name[nameLength] = 0;
        report.name = name;
        const char* value = GetVariable(table, name);
        if (!value) return Fail(report, EXPANSION_UNDEFINED, ERR_BAD_DATA);
        // Every pass but a loop's resolves one more level of nesting; a
        // pass after as many levels as there are variables found a loop.
        if (mustBeLast) return Fail(report, EXPANSION_ENDLESS, ERR_BAD_DATA);
        // Only the inserted value is escaped; copied text keeps its bytes. StartsEntity stops an
        // entity already inside a value from being escaped again.
        std::string escaped = EscapeXmlValue(value);
        if (!out.Append(escaped.data(), escaped.size()))
            return Fail(report, EXPANSION_TOO_LONG, ERR_BUFFER_TOO_SMALL);
        substituted = true;
        // Scanning resumes after the ")", so references inside a value just inserted wait for the
        // next pass. With a = "$(b)" and b = "x", "$(a)" becomes "$(b)" in pass 1 and "x" in pass
        // 2.
        read = close + 1;
    }
}

}  // namespace

std::string EscapeXmlValue(const char* value) {
    std::string escaped;
    if (!value) return escaped;
    for (const char* p = value; *p; ++p) {
        switch (*p) {
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += StartsEntity(p) ? "&" : "&amp;"; break;
        default: escaped += *p; break;
        }
    }
    return escaped;
}

ResultCode ExpandReferences(const char* text, size_t length, XmlNode table, std::string& out,
                            ExpansionReport* reportOut) {
    ExpansionReport scratch;
    ExpansionReport& report = reportOut ? *reportOut : scratch;
    report = ExpansionReport();
    out.clear();
    if (!text || length == 0) return Fail(report, EXPANSION_NO_TEXT, ERR_BAD_DATA);
    // Capping the length at a quarter of the size range keeps 2 * length below from overflowing.
    if (length > (static_cast<size_t>(-1) >> 2)) return Fail(report, EXPANSION_NO_MEMORY, ERR_OUT_OF_MEMORY);

    ZS_TRY_ALLOCATION {
        size_t capacity = 2 * length;
        TextBuffer first(capacity);
        TextBuffer second(capacity);
        if (!first.ok() || !second.ok()) return Fail(report, EXPANSION_NO_MEMORY, ERR_OUT_OF_MEMORY);
        // The text ends at its first zero byte, as the parser will see it.
        if (!first.Append(text, strnlen(text, length)))
            return Fail(report, EXPANSION_TOO_LONG, ERR_BUFFER_TOO_SMALL);

        size_t levels = CountEntries(table);
        TextBuffer* current = &first;
        TextBuffer* next = &second;
        for (size_t pass = 1;; ++pass) {
            report.pass = static_cast<int>(pass);
            report.passes = static_cast<int>(pass);
            bool substituted = false;
            // With a table of 2 entries, pass 3 runs as the last. a = "$(b)", b = "x" ends there
            // with nothing left to replace, while a = "$(b)", b = "$(a)" still meets a reference
            // and fails as EXPANSION_ENDLESS.
            ResultCode rc = ExpandPass(*current, table, pass > levels, *next, substituted, report);
            if (rc != RESULT_OK) return rc;
            // After the swap, `current` holds this pass's output: the next pass's input, or the
            // result when nothing was substituted.
            std::swap(current, next);
            if (!substituted) break;
        }
        out.assign(current->Text(), current->Length());
        report.pass = 0;
        report.offset = 0;
        report.name.clear();
        return RESULT_OK;
    } ZS_ON_OUT_OF_MEMORY {
        return Fail(report, EXPANSION_NO_MEMORY, ERR_OUT_OF_MEMORY);
    }
}

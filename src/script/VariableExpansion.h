#pragma once
// Textual expansion of $(name) references. A reference is "$(" followed by
// the name and the first ")" after it; the name is taken byte for byte (at
// most 127 bytes) and there is no escape: every "$(" in the text is a
// reference, in markup and comments alike.
#include <cstddef>
#include <string>

#include "ResultCode.h"
#include "script/XmlDocument.h"

// The longest name a reference may carry, in bytes.
constexpr size_t VARIABLE_NAME_MAX = 127;

// `value` with " ' < > written as entities and every & that does not begin
// one of the five entities written as "&amp;".
std::string EscapeXmlValue(const char* value);

// What stopped an expansion, for the packer's messages.
enum ExpansionFault {
    EXPANSION_OK = 0,
    EXPANSION_UNTERMINATED,   // "$(" without a ")" after it
    EXPANSION_NAME_TOO_LONG,  // a name of 128 bytes or more
    EXPANSION_UNDEFINED,      // a name the table does not hold
    EXPANSION_ENDLESS,        // references that keep producing references
    EXPANSION_TOO_LONG,       // the text outgrew its buffer
    EXPANSION_NO_MEMORY,
    EXPANSION_NO_TEXT,
};

struct ExpansionReport {
    ExpansionFault fault = EXPANSION_OK;
    int pass = 0;          // 1-based pass in which it happened
    size_t offset = 0;     // offset of the "$(" in that pass's text
    std::string name;      // the reference's name (cut to 127 bytes)
    int passes = 0;        // passes run
};

// Expands every reference in `text` with the values of `table` (escaped for
// XML), pass after pass over the whole text until a pass finds none. The
// text may grow to twice `length` bytes. A pass that still finds references
// after as many substituting passes as the table has entries can only be
// in a loop and fails. Results: 0; ERR_BAD_DATA for no text, an
// unterminated reference, a name too long, an undefined name or a loop;
// ERR_BUFFER_TOO_SMALL when the text outgrows its buffer; ERR_OUT_OF_MEMORY.
// `report` may be null.
ResultCode ExpandReferences(const char* text, size_t length, XmlNode table, std::string& out,
                            ExpansionReport* report);

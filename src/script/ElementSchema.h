#pragma once
// ElementSchema: the one table of every element kind an action list may
// hold. For each kind it names the attributes, which of them are required,
// each attribute's type and default, and the name of the kind's description
// template. The action kinds read their attributes through it
// (AttributeReader), and the packer's script check reports from it, so the
// installer and the check refuse the same elements. A new element or
// attribute is added here once.
#include <cstddef>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "script/XmlDocument.h"

enum AttributeType {
    ATTR_TEXT,
    ATTR_PATH,            // a file-system path; below the package directory it names an entry
    ATTR_BOOL,            // "true" in any case is true, anything else false
    ATTR_INTEGER,         // decimal, read as "%d" reads it
    ATTR_CHOICE,          // exactly one of the attribute's choices
    ATTR_SHORTCUT_FOLDER  // a path within one of the all-users shell folders
};

enum AttributeUse {
    ATTR_OPTIONAL,
    ATTR_REQUIRED,         // present and not empty
    ATTR_NOT_EMPTY         // may be left out; when given, not empty
};

struct AttributeSchema {
    const char* name;
    AttributeType type;
    AttributeUse use;
    const char* defaultValue;     // null: empty text, false, 0
    const char* const* choices;   // ATTR_CHOICE: null-terminated list
};

struct ElementSchema {
    const char* name;               // the element's name, exact case
    const char* descriptionName;    // the child of ActionDescString its progress text comes from
    const AttributeSchema* attributes;
    size_t attributeCount;
};

// What is wrong with one element. Errors make the installer refuse the
// element; warnings name what it accepts but most likely does not do what
// the author meant.
enum ElementProblemKind {
    PROBLEM_MISSING,             // error: a required attribute is absent
    PROBLEM_EMPTY,               // error: an attribute that must not be empty is
    PROBLEM_NOT_IN_SET,          // error: a value outside the attribute's choices
    PROBLEM_NOT_NUMBER,          // error: REG_DWORD data that is not a decimal number
    PROBLEM_NOT_HEX,             // error: REG_BINARY data that is not pairs of hex digits
    PROBLEM_NO_PROCESS,          // error: <KillProcess> with neither Name nor a non-zero Pid
    PROBLEM_UNKNOWN_ATTRIBUTE,   // warning: the kind reads no attribute of that name
    PROBLEM_NOT_BOOL,            // warning: a boolean that is neither true nor false (read as false)
    PROBLEM_NOT_INTEGER,         // warning: an integer that is no decimal number (read as 0)
    PROBLEM_NO_VALUE_TYPE        // warning: <AddRegister> without ValueType writes nothing
};

struct ElementProblem {
    ElementProblemKind kind;
    const char* attribute;   // the attribute's name as written (points into the element or the table)
    ResultCode code;         // the installer's refusal; 0 for a warning
};

// The attribute every element takes, whatever its kind: "true" leaves the
// element out of a silent (or passive) run. Honoured where the finish lists
// run; the kinds themselves never read it.
constexpr char SKIP_IF_SILENT_ATTRIBUTE[] = "SkipIfSilent";

// The attributes every kind takes besides its own (SkipIfSilent), or null.
const AttributeSchema* FindCommonAttributeSchema(const char* name);

// Every kind, in the factory's order.
const ElementSchema* ElementSchemas(size_t& count);

// The kind of that name (exact case), or null.
const ElementSchema* FindElementSchema(const char* name);

// The attribute of that name (exact case), or null.
const AttributeSchema* FindAttributeSchema(const ElementSchema& schema, const char* name);

// The known name closest to `name` (case differences and up to two edits),
// or null when none is close: "Flie" gives "File", "Scr" among File's
// attributes gives "Src".
const char* ClosestElementName(const char* name);
const char* ClosestAttributeName(const ElementSchema& schema, const char* name);

// The one of `count` candidates closest to `name`, when it is close enough
// to be a typing error (at most two edits, case and swapped neighbours
// counting as one), else null. An exact match is not returned.
const char* ClosestName(const char* name, const char* const* candidates, size_t count);

// Checks `element` (of the resolved script) against `schema`: required
// attributes, the choices, numbers, and the rules that join attributes.
// Every problem is appended to `problems` when it is given, in the order of
// the table. Returns the code of the first error, 0 when the installer
// accepts the element.
ResultCode CheckElement(XmlNode element, const ElementSchema& schema,
                        std::vector<ElementProblem>* problems);

// The choices of an attribute as one text: "A, B or C".
std::string ChoicesText(const AttributeSchema& attribute);

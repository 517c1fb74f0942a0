#pragma once
// AttributeReader: the one way an action kind reads its element's
// attributes, through the kind's row of the ElementSchema table. Check
// refuses the element as the table says; the getters then read each
// attribute with the table's default.
#include "ResultCode.h"
#include "script/ElementSchema.h"
#include "script/ScriptNode.h"
#include "text/EncodedString.h"

class AttributeReader {
public:
    // `elementName` is the kind's own name (not the node's), so a kind reads
    // by its own row whatever its node is called.
    AttributeReader(const ScriptNode& node, const char* elementName);

    // 0 when the element is as the table requires; otherwise the first
    // refusal: ERR_XML_NO_ATTRIBUTE for a missing required attribute,
    // ERR_INVALID_PARAMETER for an empty one or a value outside its
    // choices, ERR_BAD_DATA for registry data that does not fit its type,
    // ERR_SCRIPT_INCOMPLETE for a <KillProcess> that names no process.
    // A node without an element, or a kind the table lacks, gives
    // ERR_INVALID_PARAMETER.
    ResultCode Check() const;

    // The attribute's text (decoded with the script's code page), or the
    // table's default when it is absent. Fails only when the text cannot be
    // read.
    ResultCode Text(const char* name, EncodedString& out) const;
    // True when the element has the attribute at all.
    bool Has(const char* name) const;
    // "true" in any case is 1, any other text 0; the default when absent.
    int Bool(const char* name) const;
    // The attribute as "%d" reads it; the default (0) when absent or not a number.
    int Int(const char* name) const;
    // The raw bytes, null when absent.
    const char* Raw(const char* name) const;

private:
    const char* DefaultOf(const char* name) const;

    const ScriptNode& node_;
    const ElementSchema* schema_;
};

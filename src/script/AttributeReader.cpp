/*
 * Reads the attributes of one script node, taking defaults from the kind's schema row, which the
 * constructor finds once by name. When the kind is unknown that row is null, and every getter then
 * works without a default.
 */
#include "script/AttributeReader.h"

#include <cstring>

#include "script/DecimalText.h"
#include "text/CodePage.h"

AttributeReader::AttributeReader(const ScriptNode& node, const char* elementName)
    : node_(node), schema_(FindElementSchema(elementName)) {}

ResultCode AttributeReader::Check() const {
    if (!schema_ || !node_.Element()) return ERR_INVALID_PARAMETER;
    return CheckElement(node_.Element(), *schema_, nullptr);
}

const char* AttributeReader::DefaultOf(const char* name) const {
    const AttributeSchema* attribute = schema_ ? FindAttributeSchema(*schema_, name) : nullptr;
    return attribute ? attribute->defaultValue : nullptr;
}

ResultCode AttributeReader::Text(const char* name, EncodedString& out) const {
    out = EncodedString();
    ResultCode rc = node_.GetAttribute(name, out);
    // Any result other than absence, success included, is returned as the node gave it; an absent
    // attribute takes the table default, or stays empty with 0 when there is none.
    if (rc != ERR_XML_NO_ATTRIBUTE) return rc;
    out = EncodedString();
    if (const char* fallback = DefaultOf(name)) out = EncodedString::FromText(fallback, CODEPAGE_UTF8, CODEPAGE_UTF8);
    return RESULT_OK;
}

bool AttributeReader::Has(const char* name) const { return Raw(name) != nullptr; }

int AttributeReader::Bool(const char* name) const {
    const char* fallback = DefaultOf(name);
    // Only a default spelled exactly "true" counts; e.g. an absent Silent on StartProcess gives 1.
    return node_.GetAttributeBool(name, fallback && !std::strcmp(fallback, "true") ? 1 : 0);
}

int AttributeReader::Int(const char* name) const {
    int fallback = 0;
    // A default that is not a number leaves fallback at 0.
    if (const char* text = DefaultOf(name)) ReadDecimal(text, fallback);
    return node_.GetAttributeInt(name, fallback);
}

const char* AttributeReader::Raw(const char* name) const { return node_.GetAttributeRaw(name, nullptr); }

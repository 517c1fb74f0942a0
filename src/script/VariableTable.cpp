/*
 * Reads variable definitions out of a script's Config sections into a table document whose
 * top-level elements are the variables. CollectVariables walks the sections IsSection accepts,
 * asks EntryValue for each entry's value in the requested language and writes it with SetVariable,
 * so a later entry of a name overwrites an earlier one. WrittenLanguages walks the same sections
 * to list the language element names. GetVariable reads the table back for the expansion code.
 */
#include "script/VariableTable.h"

#include <cstring>
#include <vector>

#include "script/ScriptLanguage.h"

namespace {

// The element children of `node`, listed in two steps (count, then fill).
ResultCode ListChildElements(XmlNode node, std::vector<XmlNode>& elements) {
    uint32_t count = 0;
    ResultCode rc = XmlGetChildElements(node, nullptr, &count);
    if (rc != RESULT_OK) return rc;
    elements.assign(count, nullptr);
    if (count == 0) return RESULT_OK;
    return XmlGetChildElements(node, elements.data(), &count);
}

const char* NameOf(XmlNode element) {
    const char* name = nullptr;
    return XmlGetName(element, &name) == RESULT_OK ? name : "";
}

const char* TextOf(XmlNode element) {
    const char* text = nullptr;
    return XmlGetText(element, &text) == RESULT_OK ? text : nullptr;
}

// This picks the four Config sections that define variables. `localized` marks the two whose
// values live only in language elements.
bool IsSection(const char* kind, bool& localized) {
    localized = !std::strcmp(kind, "CustomString") || !std::strcmp(kind, "ActionDescString");
    return localized || !std::strcmp(kind, "SetupInfo") || !std::strcmp(kind, "CustomInfo");
}

}  // namespace

bool EntryValue(XmlNode entry, bool localized, const char* language, const char*& value) {
    if (!localized) {
        value = TextOf(entry);
        // A plain value has its text; one without text is written in
        // languages when it has language elements, else it is empty.
        if (value) return true;
    }
    std::vector<XmlNode> texts;
    // If the children cannot be listed, a plain entry still defines a variable, with the null
    // value TextOf gave it, while a localized one defines nothing.
    if (ListChildElements(entry, texts) != RESULT_OK) return !localized;
    bool found = false, languages = false;
    for (XmlNode text : texts) {
        const char* name = NameOf(text);
        languages = languages || IsLanguageElementName(name);
        // Several elements of the language: the last one wins.
        if (language && !std::strcmp(name, language)) {
            value = TextOf(text);
            found = true;
        }
    }
    // A plain entry with neither text nor language elements defines an empty value. One with
    // language elements but none named `language` returns false and defines nothing.
    if (!localized && !languages) {
        value = nullptr;
        return true;
    }
    return found;
}

ResultCode CollectVariables(XmlNode document, XmlNode table, const char* language) {
    if (!document || !table) return RESULT_OK;
    XmlNode config = nullptr;
    ResultCode rc = XmlFindChild(document, "Config", &config);
    // XmlFindChild succeeds even when Config is absent; the null handle then makes the listing
    // below fail with ERR_INVALID_PARAMETER.
    if (rc != RESULT_OK) return rc;
    std::vector<XmlNode> sections;
    rc = ListChildElements(config, sections);
    if (rc != RESULT_OK) return rc;

    // Only the last SetVariable result survives, so a later success hides an earlier failure.
    ResultCode last = RESULT_OK;
    std::vector<XmlNode> entries;
    for (XmlNode section : sections) {
        bool localized = false;
        if (!IsSection(NameOf(section), localized)) continue;
        if (ListChildElements(section, entries) != RESULT_OK) continue;
        for (XmlNode entry : entries) {
            const char* value = nullptr;
            if (EntryValue(entry, localized, language, value)) last = SetVariable(table, NameOf(entry), value);
        }
    }
    return last;
}

void WrittenLanguages(XmlNode document, std::vector<std::string>& languages) {
    XmlNode config = nullptr;
    std::vector<XmlNode> sections, entries, texts;
    // Both the result and the handle are tested, because a missing Config still returns 0.
    if (!document || XmlFindChild(document, "Config", &config) != RESULT_OK || !config) return;
    if (ListChildElements(config, sections) != RESULT_OK) return;
    for (XmlNode section : sections) {
        bool localized = false;
        if (!IsSection(NameOf(section), localized)) continue;
        if (ListChildElements(section, entries) != RESULT_OK) continue;
        for (XmlNode entry : entries) {
            // This is the same test as in EntryValue: a plain entry with text of its own has no
            // language elements to list.
            if (!localized && TextOf(entry)) continue;
            if (ListChildElements(entry, texts) != RESULT_OK) continue;
            for (XmlNode text : texts) {
                const char* name = NameOf(text);
                if (!IsLanguageElementName(name)) continue;
                bool known = false;
                // Names already in `languages`, including any the caller put there, count as
                // known. The list is appended to, never cleared.
                for (const std::string& language : languages) known = known || language == name;
                if (!known) languages.push_back(name);
            }
        }
    }
}

ResultCode SetVariable(XmlNode table, const char* name, const char* value) {
    if (!table || !name) return ERR_INVALID_PARAMETER;
    // An entry written without text still replaces an earlier value: the
    // later definition wins, also when it is empty.
    if (!value) value = "";
    XmlNode entry = nullptr;
    ResultCode rc = XmlFindChild(table, name, &entry);
    if (rc != RESULT_OK) return rc;
    const char* existing = nullptr;
    // XmlFindChild matches nodes of any kind. XmlGetName fails for a non-element, so such a match
    // leads to a new element being appended instead.
    if (entry && XmlGetName(entry, &existing) == RESULT_OK) return XmlSetText(entry, value);
    return XmlAddChild(table, name, value, nullptr);
}

const char* GetVariable(XmlNode table, const char* name) {
    if (!table || !name) return nullptr;
    XmlNode entry = nullptr;
    if (XmlFindChild(table, name, &entry) != RESULT_OK || !entry) return nullptr;
    const char* text = nullptr;
    if (XmlGetText(entry, &text) != RESULT_OK) return nullptr;  // not an element
    return text ? text : "";
}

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

}  // namespace

ResultCode CollectVariables(XmlNode document, XmlNode table, int language) {
    if (!document || !table) return RESULT_OK;
    XmlNode config = nullptr;
    ResultCode rc = XmlFindChild(document, "Config", &config);
    if (rc != RESULT_OK) return rc;
    std::vector<XmlNode> sections;
    rc = ListChildElements(config, sections);
    if (rc != RESULT_OK) return rc;

    const char* languageName = VariableLanguageName(language);
    ResultCode last = RESULT_OK;
    std::vector<XmlNode> entries;
    std::vector<XmlNode> languages;
    for (XmlNode section : sections) {
        const char* kind = NameOf(section);
        bool plain = !std::strcmp(kind, "SetupInfo") || !std::strcmp(kind, "CustomInfo");
        bool localized =
            !std::strcmp(kind, "CustomString") || !std::strcmp(kind, "ActionDescString");
        if (!plain && !localized) continue;
        if (ListChildElements(section, entries) != RESULT_OK) continue;
        for (XmlNode entry : entries) {
            if (plain) {
                last = SetVariable(table, NameOf(entry), TextOf(entry));
                continue;
            }
            if (ListChildElements(entry, languages) != RESULT_OK) continue;
            for (XmlNode text : languages) {
                if (!std::strcmp(NameOf(text), languageName))
                    last = SetVariable(table, NameOf(entry), TextOf(text));
            }
        }
    }
    return last;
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

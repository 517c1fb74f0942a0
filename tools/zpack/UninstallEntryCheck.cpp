/*
 * Warns about <AddRegister> and <DelRegister> elements in Action sections whose Root is
 * HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER and whose resolved SubKey names the product's uninstall
 * key. The product code comes from the script's ProductCode string. Each Action section of the
 * resolved document is paired with the source document's section at the same index, so a warning
 * points at the element as written when the two lists match.
 */
#include "UninstallEntryCheck.h"

#include <cstring>
#include <string>
#include <vector>

#include "CheckReport.h"
#include "script/SetupScript.h"
#include "text/EncodedString.h"

namespace {

XmlNode ConfigChild(XmlNode document) {
    XmlNode config = nullptr;
    XmlFindChild(document, "Config", &config);
    return config;
}

// A missing attribute or a failed lookup yields an empty string, which then matches nothing.
std::string AttributeOf(XmlNode element, const char* name) {
    const char* value = nullptr;
    return XmlGetAttribute(element, name, &value) == RESULT_OK && value ? value : "";
}

// Lowercases ASCII letters, turns '/' into '\', and strips backslashes at both ends:
// "/SOFTWARE/Foo\" becomes "software\foo".
std::string Folded(const std::string& text) {
    std::string folded;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
        folded += c;
    }
    while (!folded.empty() && folded.back() == '\\') folded.pop_back();
    while (!folded.empty() && folded.front() == '\\') folded.erase(folded.begin());
    return folded;
}

bool IsEntryKey(const std::string& subKey, const std::string& productCode) {
    const std::string key = Folded(subKey);
    const std::string tail = Folded("Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode);
    // Both the native key and the Wow6432Node view match. The product code is folded too, so its
    // case does not matter.
    return key == "software\\" + tail || key == "software\\wow6432node\\" + tail;
}

}  // namespace

void CheckEngineWrittenEntry(SetupScript& script, CheckReport& report) {
    EncodedString code;
    if (script.GetString("ProductCode", code) != RESULT_OK || code.IsEmpty()) return;
    // A product code is a GUID; one with other characters is left alone
    // (its bytes in the script's own encoding could be compared wrongly).
    const std::u16string wide = code.WideString();
    std::string productCode;
    for (char16_t c : wide) {
        // Any unit at or above 0x80 ends the check without a warning.
        if (c >= 0x80) return;
        productCode += static_cast<char>(c);
    }
    const std::vector<XmlNode> resolved = ChildElements(ConfigChild(script.ResolvedDocument()));
    const std::vector<XmlNode> source = ChildElements(ConfigChild(script.SourceDocument()));
    for (size_t i = 0; i < resolved.size(); ++i) {
        if (std::strcmp(NameOf(resolved[i]), "Action")) continue;
        const std::vector<XmlNode> elements = ChildElements(resolved[i]);
        // Places come from the script as written when its list has the
        // same elements.
        std::vector<XmlNode> placed;
        // The source section is used only when the section at the same index is also an Action.
        if (i < source.size() && !std::strcmp(NameOf(source[i]), "Action")) placed = ChildElements(source[i]);
        for (size_t e = 0; e < elements.size(); ++e) {
            const char* kind = NameOf(elements[e]);
            const bool add = !std::strcmp(kind, "AddRegister");
            if (!add && std::strcmp(kind, "DelRegister")) continue;
            const std::string root = AttributeOf(elements[e], "Root");
            // Root is compared exactly and case-sensitively; any other root is skipped.
            if (root != "HKEY_LOCAL_MACHINE" && root != "HKEY_CURRENT_USER") continue;
            if (!IsEntryKey(AttributeOf(elements[e], "SubKey"), productCode)) continue;
            // The as-written element is used only when both lists have the same count; otherwise
            // the resolved element is reported.
            const XmlNode where = placed.size() == elements.size() ? placed[e] : elements[e];
            report.WarningAt(where, add ? std::string("<AddRegister> into the product's uninstall entry: the "
                                                      "installer writes the entry itself at the end of every "
                                                      "install (its values win); this element can go")
                                        : std::string("<DelRegister> of the product's uninstall entry: the "
                                                      "installer removes the entry itself at the end of the "
                                                      "uninstall; this element can go"));
        }
    }
}

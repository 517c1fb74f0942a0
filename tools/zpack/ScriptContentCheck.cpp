/*
 * Checks the content of a setup script for `zpack check`: section names, the declared text
 * encoding, every element of the <Action> lists, the wizard's texts and the logo. The list checks
 * read the resolved document, where variables hold their values. Reports are placed at the
 * matching node of the document as written, found by position. ListChecker walks each runnable
 * list once and records the first element of each kind, so that missing description templates are
 * reported after all lists. Paths that name package contents are looked up on disk below the
 * package directory without regard to case, as Windows finds names.
 */
#include "ScriptContentCheck.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "DirectoryCopyCheck.h"
#include "ZpackOptions.h"
#include "appcore/LogoPath.h"
#include "script/ElementSchema.h"
#include "script/ScriptLanguage.h"
#include "script/ScriptTextCheck.h"
#include "script/SetupScript.h"
#include "script/VariableTable.h"
#include "text/CodePage.h"

namespace {

// The top-level sections the installer reads. CheckSectionNames warns only about names close to
// one of these.
const char* const kSections[] = {"SetupInfo", "CustomInfo", "CustomString", "ActionDescString", "Action"};
// The lists the installer runs, spelt exactly as it expects them, "Insall" included.
const char* const kLists[] = {"Insall", "Uninstall", "Install Finish", "Uninstall Finish"};

// The texts of the wizard, read by key.
const char* const kWizardTexts[] = {
    "IDS_MAIN_UI_INSTALL_TITLE", "IDS_MAIN_UI_UNINSTALL_TITLE", "IDS_WELCOME_INSTALL",
    "IDS_WELCOME_UNINSTALL", "IDS_TIP_INSTALLING_PRODUCT", "IDS_TIP_UNINSTALLING_PRODUCT",
    "IDS_INSTALL_OK", "IDS_INSTALL_FAILED", "IDS_UNINSTALL_OK", "IDS_UNINSTALL_FAILED",
    "IDS_BTN_INSTALL", "IDS_BTN_UNINSTALL", "IDS_BTN_CANCEL", "IDS_BTN_FININSH",
    "IDS_INSTANCE_EXISTED", "IDS_INSTAL_HIGHER_WARNING", "IDS_NEED_ADMIN"};

// Exact, case-sensitive comparison against a fixed array, whose length is taken from the array's
// type.
template <size_t N>
bool IsOneOf(const char* name, const char* const (&names)[N]) {
    for (const char* known : names)
        if (!std::strcmp(known, name)) return true;
    return false;
}

XmlNode ConfigOf(XmlNode document) {
    XmlNode config = nullptr;
    XmlFindChild(document, "Config", &config);
    return config;
}

std::string Attribute(XmlNode element, const char* name) {
    const char* value = nullptr;
    return XmlGetAttribute(element, name, &value) == RESULT_OK && value ? value : "";
}

bool HasAttribute(XmlNode element, const char* name) {
    const char* value = nullptr;
    // Unlike Attribute, which gives the empty string for a missing attribute, this tells whether
    // the lookup found one at all.
    return XmlGetAttribute(element, name, &value) == RESULT_OK && value;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folding covers ASCII letters only; bytes of multi-byte UTF-8 characters must match exactly.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

// The sizes are compared first, so a prefix match of equal length is a match of the whole string.
bool EqualNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Follows `relative` (components separated by '\', UTF-8) below `root` the
// way Windows finds a name: without regard to case. True when it exists.
bool ExistsBelow(const std::string& root, const std::string& relative) {
    std::string at = root;
    size_t start = 0;
    // The condition allows one part after the last separator; after it, start passes the end and
    // the loop stops. Example: "Bin\app.exe" is followed as "Bin", then "app.exe".
    while (start <= relative.size()) {
        size_t end = relative.find('\\', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        // Empty parts and "." parts leave the current folder unchanged. Empty parts come from
        // doubled, leading or trailing separators.
        if (part.empty() || part == ".") continue;
        DIR* dir = opendir(at.c_str());
        if (!dir) return false;
        std::string found;
        while (dirent* entry = readdir(dir)) {
            // The first entry that matches in directory order is taken. Of several names that
            // differ only in case, just one is followed.
            if (EqualNoCase(entry->d_name, part)) {
                found = entry->d_name;
                break;
            }
        }
        closedir(dir);
        if (found.empty()) return false;
        at += "/" + found;
    }
    struct stat info;
    // The final stat confirms the whole path. When `relative` had no parts, it tests `root`
    // itself.
    return stat(at.c_str(), &info) == 0;
}

// The Programs menu and the desktop, all users' and the user's own.
const char* const kMachineShortcutFolders[] = {"commonprograms", "commondesktop"};
const char* const kUserShortcutFolders[] = {"userprograms", "userdesktop"};

// An unset variable reads as the empty string, which the shortcut-folder check then skips.
std::string ValueOf(SetupScript& script, const char* name) {
    EncodedString value;
    return script.GetString(name, value) == RESULT_OK ? WideToUtf8(value.WideString()) : std::string();
}

// Checks the <Action> lists of one resolved script. Run walks the lists and collects state: the
// kinds used and whether the current list is a finish list. The per-element checks read that
// state, and so does the description-template check at the end.
class ListChecker {
public:
    ListChecker(SetupScript& script, CheckReport& report, const ListCheckOptions& options)
        : script_(script), report_(report), options_(options) {}

    void Run();

private:
    void CheckElementOf(XmlNode resolved, XmlNode placed);
    void CheckPaths(XmlNode resolved, XmlNode placed, const ElementSchema& schema);
    void CheckTarget(XmlNode resolved, XmlNode placed, const ElementSchema& schema);
    std::string Show(const std::string& raw) const { return options_.show(raw); }

    SetupScript& script_;
    CheckReport& report_;
    const ListCheckOptions& options_;
    std::map<std::string, XmlNode> kindsUsed_;  // kind -> its first element (for the place)
    bool inFinishList_ = false;                 // the list being checked is a finish list
};

void ListChecker::Run() {
    // Both documents are read by index: the resolved one for what runs, the written one for where
    // to report.
    const std::vector<XmlNode> resolved = ChildElements(ConfigOf(script_.ResolvedDocument()));
    const std::vector<XmlNode> source = ChildElements(ConfigOf(script_.SourceDocument()));
    std::map<std::string, XmlNode> lists;
    for (size_t i = 0; i < resolved.size(); ++i) {
        if (std::strcmp(NameOf(resolved[i]), "Action")) continue;
        // Places come from the script as written; the resolved text may
        // have moved columns.
        const XmlNode section = i < source.size() && !std::strcmp(NameOf(source[i]), "Action") ? source[i] : resolved[i];
        // A list without a name attribute is warned about and its elements are not checked.
        if (!HasAttribute(resolved[i], "name")) {
            report_.WarningAt(section, "an <Action> list without a name is never run");
            continue;
        }
        const std::string name = Attribute(resolved[i], "name");
        if (!IsOneOf(name.c_str(), kLists)) {
            // The error is for a name close to a runnable list or equal to "Install" in any case;
            // any other unknown name gets a warning. Either way its elements are not checked.
            const char* closest = ClosestName(name.c_str(), kLists, sizeof kLists / sizeof kLists[0]);
            if (closest || EqualNoCase(name, "Install"))
                report_.ErrorAt(section, "list \"" + Show(name) + "\" is never run: the engine's list is named \"" +
                                             (closest ? closest : "Insall") + "\" (spelt so)");
            else
                report_.WarningAt(section, "list \"" + Show(name) +
                                               "\" is never run: the installer runs \"Insall\", \"Uninstall\", "
                                               "\"Install Finish\" and \"Uninstall Finish\"");
            continue;
        }
        // Only the first list of a name is checked. Later ones are warned about and their elements
        // skipped.
        if (lists.count(name)) {
            report_.WarningAt(section, "a second list \"" + name + "\" is never run: the first one is");
            continue;
        }
        lists[name] = section;
        // Set before the list's elements are checked, because CheckElementOf reads it for the
        // skip-if-silent warning.
        inFinishList_ = name == "Install Finish" || name == "Uninstall Finish";
        const std::vector<XmlNode> elements = ChildElements(resolved[i]);
        const std::vector<XmlNode> placed = ChildElements(section);
        // Written places are used only when both lists hold the same count of elements; otherwise
        // the resolved element serves as its own place.
        for (size_t e = 0; e < elements.size(); ++e)
            CheckElementOf(elements[e], e < placed.size() && placed.size() == elements.size() ? placed[e] : elements[e]);
    }

    const bool install = lists.count("Insall") != 0, uninstall = lists.count("Uninstall") != 0;
    // One of the two main lists without the other is an error, placed at the list that exists.
    // Having neither list is not reported here.
    if (install != uninstall)
        report_.ErrorAt(install ? lists["Insall"] : lists["Uninstall"],
                        install ? "an \"Insall\" list but no \"Uninstall\" list: the uninstaller would fail"
                                : "an \"Uninstall\" list but no \"Insall\" list: the installer would fail");

    // The installer describes every element before it runs a list; a kind
    // without its template stops the list.
    XmlNode descriptions = nullptr;
    // Only the first ActionDescString section is searched for templates.
    for (XmlNode section : resolved)
        if (!std::strcmp(NameOf(section), "ActionDescString")) {
            descriptions = section;
            break;
        }
    // kindsUsed_ is a std::map, so missing templates are reported in order of element name, each
    // at the first element of its kind.
    for (const auto& used : kindsUsed_) {
        // Every kind here was found by FindElementSchema in CheckElementOf, so the schema is not
        // null.
        const ElementSchema* schema = FindElementSchema(used.first.c_str());
        XmlNode text = nullptr;
        if (descriptions && XmlFindChild(descriptions, schema->descriptionName, &text) == RESULT_OK && text) continue;
        report_.ErrorAt(used.second, std::string("no description template for ") + schema->name +
                                         ": add <" + schema->descriptionName +
                                         "> with its text in each language of the script to <ActionDescString>");
    }
}

void ListChecker::CheckElementOf(XmlNode element, XmlNode placed) {
    const char* name = NameOf(element);
    const ElementSchema* schema = FindElementSchema(name);
    // An unknown element gets one error and no other check. It is not counted among the kinds that
    // need a description template.
    if (!schema) {
        const char* closest = ClosestElementName(name);
        report_.ErrorAt(placed, "unknown element <" + Show(name) + ">: the installer refuses the list" +
                                    (closest ? std::string(" (did you mean ") + closest + "?)" : std::string()));
        return;
    }
    // Only the first element of a kind is kept as its place.
    if (!kindsUsed_.count(name)) kindsUsed_[name] = placed;

    std::vector<ElementProblem> problems;
    CheckElement(element, *schema, &problems);
    const std::string kind = std::string("<") + schema->name + ">";
    // Each problem the schema check finds becomes one report. Missing, empty, out-of-set or
    // malformed values are errors. Unknown attributes, values not read as boolean or integer, and
    // a missing ValueType are warnings.
    for (const ElementProblem& problem : problems) {
        const std::string attribute = Show(problem.attribute ? problem.attribute : "");
        const std::string value = Show(Attribute(element, problem.attribute));
        const AttributeSchema* declared = FindAttributeSchema(*schema, problem.attribute);
        switch (problem.kind) {
        case PROBLEM_MISSING:
            report_.ErrorAt(placed, kind + " without " + attribute + ", which it requires");
            break;
        case PROBLEM_EMPTY:
            report_.ErrorAt(placed, kind + " " + attribute + " is empty");
            break;
        case PROBLEM_NOT_IN_SET:
            // The allowed choices are listed when the attribute's schema is found; otherwise the
            // message ends after "is not one of".
            report_.ErrorAt(placed, kind + " " + attribute + "=\"" + value + "\" is not one of " +
                                        (declared ? ChoicesText(*declared) : std::string()) + " (exact case)");
            break;
        case PROBLEM_NOT_NUMBER:
            report_.ErrorAt(placed, Attribute(element, "ValueType") + " ValueData '" + value +
                                        "' is not a decimal number");
            break;
        case PROBLEM_NOT_HEX:
            report_.ErrorAt(placed, "REG_BINARY ValueData '" + value +
                                        "' is not hexadecimal (pairs of 0-9, A-F, no separators)");
            break;
        case PROBLEM_NO_PROCESS:
            report_.ErrorAt(placed, kind + " names no process: give Name, or a non-zero Pid");
            break;
        case PROBLEM_UNKNOWN_ATTRIBUTE: {
            const char* closest = ClosestAttributeName(*schema, problem.attribute);
            report_.WarningAt(placed, kind + " has no attribute " + attribute + "; the installer ignores it" +
                                          (closest ? std::string(" (did you mean ") + closest + "?)" : std::string()));
            break;
        }
        case PROBLEM_NOT_BOOL:
            report_.WarningAt(placed, kind + " " + attribute + "=\"" + value + "\" is read as false: write true or false");
            break;
        case PROBLEM_NOT_INTEGER:
            report_.WarningAt(placed, kind + " " + attribute + "=\"" + value + "\" is not a decimal number: read as 0");
            break;
        case PROBLEM_NO_VALUE_TYPE:
            report_.WarningAt(placed, "AddRegister without ValueType writes nothing: use REG_SZ, REG_DWORD or REG_BINARY");
            break;
        }
    }
    // A main list runs whole or not at all: it has no steps to leave out.
    if (!inFinishList_ && HasAttribute(element, SKIP_IF_SILENT_ATTRIBUTE))
        report_.WarningAt(placed, kind + " " + SKIP_IF_SILENT_ATTRIBUTE +
                                      " counts only in \"Install Finish\" and \"Uninstall Finish\": "
                                      "the installer runs this element in silent runs too");
    // Path and target checks run for every known element, even after problems were reported above.
    CheckPaths(element, placed, *schema);
    CheckTarget(element, placed, *schema);
    // Only a File element that carries both Src and Dest is checked for a directory copy mismatch.
    if (!std::strcmp(schema->name, "File") && HasAttribute(element, "Src") && HasAttribute(element, "Dest")) {
        // Decided on the values the step sees; told in the script's words
        // when those show the same mismatch.
        const std::string seen =
            DirectoryCopyMismatch({Show(Attribute(element, "Src")), Show(Attribute(element, "Dest"))});
        const std::string written =
            DirectoryCopyMismatch({Show(Attribute(placed, "Src")), Show(Attribute(placed, "Dest"))});
        // The error is decided on the resolved values. The message from the written values is
        // shown when they show a mismatch too; otherwise the resolved one is.
        if (!seen.empty()) report_.ErrorAt(placed, written.empty() ? seen : written);
    }
}

void ListChecker::CheckPaths(XmlNode element, XmlNode placed, const ElementSchema& schema) {
    // Each attribute the schema declares and the element carries is checked; attributes outside
    // the schema were reported above as unknown.
    for (size_t i = 0; i < schema.attributeCount; ++i) {
        const AttributeSchema& attribute = schema.attributes[i];
        if (!HasAttribute(element, attribute.name)) continue;
        const std::string value = Show(Attribute(element, attribute.name));
        if (attribute.type == ATTR_SHORTCUT_FOLDER) {
            // The folders the shortcut step selects from; the Start menu is
            // the Programs menu's parent, Startup lies in the Programs menu.
            // A per-machine run takes the all-users ones, a per-user run
            // its user's own.
            const bool machine = options_.scope != ScopeSupport::User;
            // Which folder pairs count: machine scope takes the all-users pair, user scope the
            // user's pair, and both scopes take both pairs.
            const bool user = options_.scope != ScopeSupport::Machine;
            bool inside = false;
            for (const char* const* names : {machine ? kMachineShortcutFolders : nullptr,
                                             user ? kUserShortcutFolders : nullptr}) {
                if (!names) continue;
                const std::string programs = ValueOf(script_, names[0]);
                const std::string desktop = ValueOf(script_, names[1]);
                // The Start menu is the Programs folder up to its last '\'. With no '\', the whole
                // value is kept.
                const std::string startMenu = programs.substr(0, programs.rfind('\\'));
                for (const std::string& folder : {programs, desktop, startMenu})
                    if (!folder.empty() && value.find(folder) != std::string::npos) inside = true;
            }
            // The step selects its folder by the root path alone, so a
            // root path outside them fails every run of this scope.
            if (!inside && options_.scope == ScopeSupport::User)
                report_.ErrorAt(placed, "<" + std::string(schema.name) + "> RootPath \"" + value +
                                              "\" lies in none of the user's folders a per-user run supports "
                                              "($(userprograms), $(userdesktop), the Start menu): "
                                              "the step fails with 87");
            else if (!inside)
                report_.ErrorAt(placed, "<" + std::string(schema.name) + "> RootPath \"" + value +
                                              "\" lies in none of the all-users folders the step supports "
                                              "($(commonprograms), $(commondesktop), the Start menu): "
                                              "the step fails with 87");
            continue;
        }
        // Package paths are checked only when a package directory was given.
        if (attribute.type != ATTR_PATH || options_.packageDir.empty()) continue;
        // Only paths that start with the extraction directory name package contents; other paths
        // are left alone.
        if (!StartsWithNoCase(value, options_.extractionDir)) continue;
        std::string relative = value.substr(options_.extractionDir.size());
        while (!relative.empty() && (relative.back() == '*' || relative.back() == '\\')) relative.pop_back();
        // A path naming the extraction directory itself is accepted.
        if (relative.empty() || ExistsBelow(options_.packageDir, relative)) continue;
        report_.ErrorAt(placed, "<" + std::string(schema.name) + "> " + attribute.name + " names " + relative +
                                    " in the package, but " + options_.packageDir + " holds no such file");
    }
}

void ListChecker::CheckTarget(XmlNode element, XmlNode placed, const ElementSchema& schema) {
    // Only the exact value "os64" counts as limiting the element to 64-bit Windows.
    const bool only64 = Attribute(element, "os") == "os64";
    const bool runRegFile = !std::strcmp(schema.name, "RunRegFile");
    // On a 32-bit target an os64 element is warned about; on a 64-bit target, a RunRegFile without
    // os64 is.
    if (!options_.windows64 && only64)
        report_.WarningAt(placed, "<" + std::string(schema.name) +
                                      " os=\"os64\"> does nothing on 32-bit Windows (--target win32)");
    else if (options_.windows64 && runRegFile && !only64)
        report_.WarningAt(placed, "<RunRegFile> without os=\"os64\" does nothing on 64-bit Windows "
                                  "(--target win64): give one element for each kind of Windows");
}

}  // namespace

std::set<std::string> CheckSectionNames(SetupScript& script, CheckReport& report, const ListCheckOptions& options) {
    std::set<std::string> hidden;
    // Sections of the written document are compared with exact case. An unknown name with no close
    // match is passed over silently. A close one is warned about, and the names of its entries are
    // collected and returned.
    for (XmlNode section : ChildElements(ConfigOf(script.SourceDocument()))) {
        const char* name = NameOf(section);
        if (IsOneOf(name, kSections)) continue;
        const char* closest = ClosestName(name, kSections, sizeof kSections / sizeof kSections[0]);
        if (!closest) continue;
        report.WarningAt(section, "section <" + options.show(name) + "> is not read by the installer: did you mean <" +
                                      closest + ">? The script has no <" + closest + "> there");
        for (XmlNode entry : ChildElements(section)) hidden.insert(NameOf(entry));
    }
    return hidden;
}

void CheckEncodingValid(SetupScript& script, CheckReport& report) {
    const int line = FirstLineNotInEncoding(script);
    if (line == 0) return;  // one line is enough to show the file was saved wrongly
    // The code page only chooses the wording of the message.
    const uint32_t codePage = CodePageOfEncoding(script.Encoding());
    report.Error(line, 1, "this line holds bytes that are not valid " +
                              std::string(codePage == CODEPAGE_UTF8 ? "UTF-8"
                                                                    : "text of code page " + std::to_string(codePage)) +
                              ", the encoding the script declares: the installer refuses it");
}

void CheckActionLists(SetupScript& script, CheckReport& report, const ListCheckOptions& options) {
    ListChecker(script, report, options).Run();
}

void CheckWizardTexts(SetupScript& script, CheckReport& report) {
    // Only a script with an "Insall" or "Uninstall" list is held to the wizard texts. The language
    // names inside CustomString and ActionDescString entries are checked in any case.
    bool mainList = false;
    std::map<std::string, std::pair<XmlNode, std::set<std::string>>> texts;
    for (XmlNode section : ChildElements(ConfigOf(script.SourceDocument()))) {
        const char* name = NameOf(section);
        if (!std::strcmp(name, "Action")) {
            const std::string list = Attribute(section, "name");
            mainList = mainList || list == "Insall" || list == "Uninstall";
        }
        const bool localized = !std::strcmp(name, "CustomString") || !std::strcmp(name, "ActionDescString");
        // Entries are read only from CustomString and ActionDescString; every other section gives
        // an empty list.
        for (XmlNode entry : localized ? ChildElements(section) : std::vector<XmlNode>()) {
            // An ActionDescString entry also creates a slot, but only a CustomString entry sets
            // its node and its languages. A key found only in ActionDescString therefore still
            // counts as missing.
            auto& found = texts[NameOf(entry)];
            // For a key written more than once, its first CustomString entry is the place of later
            // reports.
            if (!std::strcmp(name, "CustomString") && !found.first) found.first = entry;
            for (XmlNode language : ChildElements(entry)) {
                const char* written = NameOf(language);
                // A text's children are its languages; any other name
                // would be a text the installer never shows.
                if (!IsLanguageElementName(written))
                    report.ErrorAt(language, "<" + std::string(written) + "> in <" + NameOf(entry) +
                                                 "> is not a language: name it by language and region in "
                                                 "lower case, as en_us or de_de");
                else if (!std::strcmp(name, "CustomString"))
                    found.second.insert(written);
            }
        }
    }
    if (!mainList) return;
    // Every wizard text in every language the script writes: the installer
    // shows one of them on every system.
    std::vector<std::string> languages;
    WrittenLanguages(script.SourceDocument(), languages);
    // A script that writes no language is checked against en_us.
    if (languages.empty()) languages.push_back("en_us");
    std::string list;
    for (const std::string& language : languages) list += (list.empty() ? "" : ", ") + language;
    for (const char* key : kWizardTexts) {
        auto found = texts.find(key);
        if (found == texts.end() || !found->second.first) {
            report.Error(0, 0, std::string("missing text ") + key +
                                   " that the wizard shows: add it to <CustomString> in " + list);
            continue;
        }
        // One error for each language a key lacks, placed at its first CustomString entry.
        for (const std::string& language : languages)
            if (!found->second.second.count(language))
                report.ErrorAt(found->second.first, std::string("text ") + key + " has no <" + language + ">");
    }
}

void CheckLogo(SetupScript& script, CheckReport& report, const ListCheckOptions& options) {
    EncodedString value;
    // Without a Logo value there is nothing to check.
    if (script.GetString("Logo", value) != RESULT_OK) return;
    XmlNode place = nullptr;
    for (XmlNode section : ChildElements(ConfigOf(script.SourceDocument())))
        if (!std::strcmp(NameOf(section), "SetupInfo")) XmlFindChild(section, "Logo", &place);
    const std::string shown = WideToUtf8(value.WideString());
    std::u16string path;
    // A value LogoPathInPackage does not accept is an error, and no file lookup follows.
    if (!LogoPathInPackage(value.WideString(), path)) {
        report.ErrorAt(place, "<Logo> \"" + shown +
                                  "\" is no path inside the package: write it relative to the package root, "
                                  "as PackageFiles\\Res\\logo.bmp");
        return;
    }
    // ExistsBelow skips empty parts, so what follows the first character is read relative to the
    // package directory.
    const std::string relative = WideToUtf8(path.substr(1));
    // Without a package directory the file cannot be looked up, so only the form of the path is
    // checked.
    if (options.packageDir.empty() || ExistsBelow(options.packageDir, relative)) return;
    report.ErrorAt(place, "<Logo> names " + relative + " in the package, but " + options.packageDir +
                              " holds no such file: the wizard would show no logo");
}

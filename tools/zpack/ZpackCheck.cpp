// zpack check SCRIPT [--lang CODE] [--target win32|win64] [--dump]
// Loads and resolves a setup script as the installer will, with the typical
// folders of the chosen Windows, and reports in one line each, with the
// place, whatever would stop the installer. --dump prints the resolved
// values and the action lists.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ScopeCheck.h"
#include "ScriptContentCheck.h"
#include "CheckReport.h"
#include "Commands.h"
#include "UninstallEntryCheck.h"
#include "WizardTextFit.h"
#include "ZpackOptions.h"
#include "script/FolderProvider.h"
#include "script/ScriptLanguage.h"
#include "script/SetupScript.h"
#include "script/VariableExpansion.h"
#include "script/VariableTable.h"
#include "script/XmlDocument.h"
#include "sysutil/FileVersion.h"
#include "text/CodePage.h"

namespace {

// The directory the installer would extract the package to.
const char kExtractionDir[] = "C:\\Users\\User\\AppData\\Local\\Temp\\ZerpaneV2Package_0000ABCD\\";

// CheckProduct requires each of these names to have a value that is present and not empty. For
// Version, the value must also parse as a version.
const char* const kProductValues[] = {"ProductCode", "ProductName", "Publisher", "Version",
                                      "InstallDir"};

// One reference found in a text.
struct Reference {
    // A byte offset into the text that was scanned. Position turns it into a line and a column of
    // the script.
    size_t offset;      // of the "$("
    std::string name;   // raw bytes
    // False when no ')' follows the "$(". The name is then empty, and the scan stops there.
    bool terminated;
};

// Takes the name as everything up to the next ')', with no nesting. For example, "$(a$(b))" gives
// a single reference, with offset 0 and name "a$(b". The scan then goes on after that ')', at byte
// 7, and finds no more.
std::vector<Reference> FindReferences(const std::string& text) {
    std::vector<Reference> found;
    size_t at = 0;
    while ((at = text.find("$(", at)) != std::string::npos) {
        size_t close = text.find(')', at + 2);
        if (close == std::string::npos) {
            found.push_back({at, std::string(), false});
            break;
        }
        found.push_back({at, text.substr(at + 2, close - at - 2), true});
        at = close + 1;
    }
    return found;
}

// Runs the script's variable and product checks against one shared report. Each Check method
// returns true only when it added no error of its own, which it finds by comparing the error count
// before and after.
class Checker {
public:
    Checker(CheckReport& report, SetupScript& script) : report_(report), script_(script) {}

    // Counts only what the report holds as errors. A later method compares this count to see
    // whether it reported anything.
    int problems() const { return report_.errors(); }

    // Reports one error, at a line and column when they are known.
    void Report(int line, int column, const std::string& message) { report_.Error(line, column, message); }
    // Places the message at the given element. Used for values that FindDefinition traced back to
    // the element that defines them.
    void ReportAt(XmlNode node, const std::string& message) { report_.ErrorAt(node, message); }

    // Variables defined only in sections the installer does not read (a
    // misspelt <SetupInfo>): their references are reported once, by the
    // section's warning, not one by one.
    void HideVariables(std::set<std::string> names) { hidden_ = std::move(names); }

    // Script bytes shown as UTF-8.
    std::string Show(const std::string& raw) const {
        // Decodes with the code page of the script's declared encoding, reading an unrecognised
        // encoding as UTF-8. When decoding fails, the bytes are returned unchanged.
        std::u16string wide;
        uint32_t codePage = CodePageOfEncoding(script_.Encoding());
        if (script_.Encoding() == XML_ENCODING_OTHER) codePage = CODEPAGE_UTF8;
        if (!DecodeToWide(codePage, raw.data(), raw.size(), wide)) return raw;
        return WideToUtf8(wide);
    }

    // Line and column (in characters) of a byte offset of the script text.
    void Position(size_t offset, int& line, int& column) const {
        // Counts the '\n' bytes before the offset for the line. In UTF-8, continuation bytes do
        // not add to the column. In a double-byte code page, a lead byte from 0x81 to 0xFE also
        // skips its trail byte. For example, in GBK "a\xB0\xA1b" puts 'b' (offset 3) at column 3.
        // An offset past the end stops at the text's end.
        const std::string& text = script_.ScriptBytes();
        line = 1;
        column = 1;
        bool utf8 = script_.Encoding() == XML_ENCODING_UTF8;
        for (size_t i = 0; i < offset && i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if (utf8 ? (c & 0xC0) != 0x80 : true) {
                ++column;
                // A double-byte character counts once.
                if (!utf8 && c >= 0x81 && c <= 0xFE) ++i;
            }
        }
    }

    // CmdCheck calls these in this order: load, references, chains, resolve, product, and then
    // Dump on request.
    bool CheckLoad(ResultCode rc);
    bool CheckReferences();
    bool CheckChains();
    bool CheckResolve(ResultCode rc);
    void CheckProduct();
    void Dump();

private:
    XmlNode FindDefinition(const std::string& name) const;
    std::string Suggestion(const std::string& name) const;

    CheckReport& report_;
    SetupScript& script_;
    // Names set by HideVariables. CheckReferences counts references to them instead of reporting
    // each one.
    std::set<std::string> hidden_;
};

// Only a failed load is examined. The text is parsed again to find what went wrong, and every
// branch returns false after one report.
bool Checker::CheckLoad(ResultCode rc) {
    if (rc == RESULT_OK) return true;
    const std::string& text = script_.ScriptBytes();
    XmlNode document = nullptr;
    XmlParseError error;
    switch (rc) {
    case ERR_XML_PARSE:
        // The parse is repeated only to get the row, the column and the message of the error. The
        // document, if any, is freed at once.
        XmlParseWithError(text.data(), text.size(), &document, &error);
        if (document) XmlFreeDocument(document);
        Report(error.row, error.column,
               std::string("not well-formed XML: ") + (error.message[0] ? error.message : "parse error"));
        return false;
    // ERR_BAD_DATA is read as an encoding problem. A parse that reaches the declaration tells
    // which one: no declaration, no encoding named in it, or an encoding the loader does not take.
    case ERR_BAD_DATA: {
        const char* name = nullptr;
        ResultCode declared = ERR_BAD_DATA;
        if (XmlParse(text.data(), text.size(), &document) == RESULT_OK)
            declared = XmlGetEncodingName(document, &name);
        if (declared != RESULT_OK) {
            Report(1, 1, "no XML declaration at the start: the script must begin with "
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?> (or gbk, gb2312, gb18030)");
        } else if (!name || !*name) {
            Report(1, 1, "the XML declaration names no encoding: add encoding=\"utf-8\" "
                         "(or gbk, gb2312, gb18030)");
        } else {
            Report(1, 1, std::string("unsupported encoding '") + name +
                             "' in the XML declaration: save the script as utf-8, gbk, gb2312 or "
                             "gb18030 and name that encoding");
        }
        if (document) XmlFreeDocument(document);
        return false;
    }
    // This result is reported as a root element that is missing or spelt in another case. No
    // position is given.
    case ERR_INVALID_PARAMETER:
        Report(0, 0, "no <Config> element: the script's root element must be named Config "
                     "(exact case)");
        return false;
    default: {
        char message[96];
        std::snprintf(message, sizeof message, "the script cannot be read (error 0x%08X)", rc);
        // ReadWholeFile's results 2 and 3 are shown as a missing file instead of a hex code.
        if (rc == 2 || rc == 3) std::snprintf(message, sizeof message, "no such file");
        Report(0, 0, message);
        return false;
    }
    }
}

// A defined name that differs only in case, as a hint for a typing error.
std::string Checker::Suggestion(const std::string& name) const {
    // Only names of the same length that differ in ASCII case qualify, and an exact match is
    // skipped. The first such entry is returned: for "productName", the entry "ProductName" is
    // suggested.
    for (XmlNode entry : ChildElements(script_.DefinitionsTable())) {
        std::string candidate = NameOf(entry);
        if (candidate.size() != name.size() || candidate == name) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(candidate[i]));
        if (same) return " (did you mean $(" + Show(candidate) + ")? names are case-sensitive)";
    }
    return std::string();
}

// Scans the raw script bytes, so references inside XML comments count too. The tests run in order:
// unterminated, too long, defined, and undefined. A name that is undefined but hidden is only
// counted.
bool Checker::CheckReferences() {
    int before = problems();
    int hiddenReferences = 0;
    for (const Reference& ref : FindReferences(script_.ScriptBytes())) {
        int line = 0, column = 0;
        Position(ref.offset, line, column);
        if (!ref.terminated) {
            Report(line, column, "'$(' without a closing ')': every '$(' starts a variable "
                                 "reference, also in comments");
        } else if (ref.name.size() > VARIABLE_NAME_MAX) {
            Report(line, column, "variable name of " + std::to_string(ref.name.size()) +
                                     " bytes: names may have at most 127");
        } else if (!GetVariable(script_.DefinitionsTable(), ref.name.c_str()) && hidden_.count(ref.name)) {
            ++hiddenReferences;
        } else if (!GetVariable(script_.DefinitionsTable(), ref.name.c_str())) {
            Report(line, column, "undefined variable $(" + Show(ref.name) +
                                     "): define it in <CustomInfo> or correct the name" +
                                     Suggestion(ref.name));
        }
    }
    // All hidden references go into one summary line, which follows the section warning that
    // CheckSectionNames gave.
    if (hiddenReferences)
        Report(0, 0, std::to_string(hiddenReferences) +
                         " references to variables that only the misspelt section above defines are undefined");
    return problems() == before;
}

// The element that gives a variable its value (the last definition wins).
XmlNode Checker::FindDefinition(const std::string& name) const {
    // Walks the Config sections in document order, so a later definition replaces an earlier one.
    // In SetupInfo and CustomInfo, the entry itself counts. In any of the four sections, a child
    // named like the text language counts as well. Returns null when no section defines the name.
    XmlNode config = nullptr;
    XmlFindChild(script_.SourceDocument(), "Config", &config);
    XmlNode found = nullptr;
    const char* language = script_.TextLanguage().c_str();
    for (XmlNode section : ChildElements(config)) {
        std::string kind = NameOf(section);
        bool plain = kind == "SetupInfo" || kind == "CustomInfo";
        bool localized = kind == "CustomString" || kind == "ActionDescString";
        if (!plain && !localized) continue;
        for (XmlNode entry : ChildElements(section)) {
            if (name != NameOf(entry)) continue;
            if (plain) found = entry;
            for (XmlNode text : ChildElements(entry))
                if (!std::strcmp(NameOf(text), language)) found = text;
        }
    }
    return found;
}

// Builds a graph of references between defined variables only. References to undefined names are
// left out, since CheckReferences has reported them already.
bool Checker::CheckChains() {
    // Which variables each value refers to.
    std::map<std::string, std::vector<std::string>> refersTo;
    for (XmlNode entry : ChildElements(script_.DefinitionsTable())) {
        std::string name = NameOf(entry);
        if (refersTo.count(name)) continue;  // lookups take the first entry
        const char* value = GetVariable(script_.DefinitionsTable(), name.c_str());
        std::vector<std::string>& edges = refersTo[name];
        for (const Reference& ref : FindReferences(value ? value : ""))
            if (ref.terminated && GetVariable(script_.DefinitionsTable(), ref.name.c_str()))
                edges.push_back(ref.name);
    }

    // Depth-first walk; a name met again on the current path closes a loop.
    int before = problems();
    std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
    // Each loop is stored as the set of its members. The same loop met from another starting name,
    // such as a->b->a and b->a->b, is reported only once.
    std::set<std::set<std::string>> reported;
    std::vector<std::string> path;
    // A local struct with a member function lets the depth-first walk call itself, sharing the
    // maps and the path by reference.
    struct Walker {
        Checker& checker;
        std::map<std::string, std::vector<std::string>>& refersTo;
        std::map<std::string, int>& state;
        std::set<std::set<std::string>>& reported;
        std::vector<std::string>& path;
        void Visit(const std::string& name) {
            state[name] = 1;
            path.push_back(name);
            for (const std::string& next : refersTo[name]) {
                // A name still on the path closes a loop. The chain runs from its first place on
                // the path to the current name, and then back to it.
                if (state[next] == 1) {
                    size_t from = 0;
                    while (path[from] != next) ++from;
                    std::set<std::string> members(path.begin() + from, path.end());
                    if (!reported.insert(members).second) continue;
                    std::string chain;
                    for (size_t i = from; i < path.size(); ++i) chain += checker.Show(path[i]) + " -> ";
                    chain += checker.Show(next);
                    // The loop is reported at the element that defines the name where it closes.
                    checker.ReportAt(checker.FindDefinition(next),
                                     "the chain of references never ends: " + chain +
                                         " (a value must not refer back to itself)");
                } else if (state[next] == 0) {
                    Visit(next);
                }
            }
            path.pop_back();
            state[name] = 2;
        }
    } walker{*this, refersTo, state, reported, path};
    // std::map yields the names in sorted order. The walk, and with it the order of reports, is
    // therefore the same on every run.
    for (const auto& entry : refersTo)
        if (state[entry.first] == 0) walker.Visit(entry.first);
    return problems() == before;
}

bool Checker::CheckResolve(ResultCode rc) {
    // The report of the last expansion tells what stopped Resolve. Only a fault in pass 1 has an
    // offset into the script bytes, so a fault in any other pass is reported without a position.
    if (rc == RESULT_OK) return true;
    const ExpansionReport& report = script_.LastExpansion();
    int line = 0, column = 0;
    if (report.pass == 1) Position(report.offset, line, column);
    std::string name = Show(report.name);
    switch (report.fault) {
    case EXPANSION_UNTERMINATED:
        Report(line, column, "'$(' without a closing ')' in a substituted value");
        return false;
    case EXPANSION_NAME_TOO_LONG:
        Report(line, column, "variable name longer than 127 bytes in a substituted value");
        return false;
    case EXPANSION_UNDEFINED:
        Report(line, column, "undefined variable $(" + name + ") in a substituted value");
        return false;
    case EXPANSION_ENDLESS:
        Report(line, column, "the chain of references through $(" + name + ") never ends");
        return false;
    case EXPANSION_TOO_LONG:
        Report(0, 0, "the script grows beyond twice its size when its variables are "
                     "substituted: shorten the values or use fewer references");
        return false;
    default: break;
    }
    // The expansion itself succeeded, but its result does not parse. The text is expanded again
    // only to let the parser point into it.
    if (rc == ERR_XML_PARSE) {
        // The substituted values broke the markup: show where, in the
        // expanded text.
        std::string expanded;
        ExpandReferences(script_.ScriptBytes().data(), script_.ScriptBytes().size(),
                         script_.DefinitionsTable(), expanded, nullptr);
        XmlNode document = nullptr;
        XmlParseError error;
        XmlParseWithError(expanded.data(), expanded.size(), &document, &error);
        if (document) XmlFreeDocument(document);
        Report(error.row, error.column,
               std::string("not well-formed after the variables are substituted (line and column "
                           "of the expanded text): ") +
                   (error.message[0] ? error.message : "parse error") +
                   "; a value inserted into markup must be a valid name there");
        return false;
    }
    // Any other result is shown as a hex code, with no position.
    char message[96];
    std::snprintf(message, sizeof message, "the variables cannot be resolved (error 0x%08X)", rc);
    Report(0, 0, message);
    return false;
}

void Checker::CheckProduct() {
    for (const char* name : kProductValues) {
        EncodedString value;
        if (script_.GetString(name, value) != RESULT_OK) {
            Report(0, 0, std::string("missing product value ") + name + ": add <" + name +
                             "> to <SetupInfo>");
            continue;
        }
        if (value.IsEmpty()) {
            ReportAt(FindDefinition(name), std::string("product value ") + name + " is empty");
            continue;
        }
        if (!std::strcmp(name, "Version")) {
            FileVersion version;
            // ParseVersionText is the same parse that zpack build uses to fill the version
            // resource.
            if (!ParseVersionText(value.Wide(), version))
                ReportAt(FindDefinition(name), "Version '" + WideToUtf8(value.WideString()) +
                                                   "' does not parse: write four numbers "
                                                   "separated by dots, such as 1.0.0.1");
        }
    }
}

// Indents two spaces per level of depth. The attributes follow the name, and the element's text
// follows " : ". Child elements are printed below, one level deeper.
void PrintElement(const Checker& checker, XmlNode element, int depth) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += checker.Show(NameOf(element));
    uint32_t count = 0;
    XmlGetAttributeCount(element, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (XmlGetAttributeAt(element, i, &name, &value) != RESULT_OK) continue;
        line += " " + checker.Show(name) + "=\"" + checker.Show(value) + "\"";
    }
    const char* text = nullptr;
    if (XmlGetText(element, &text) == RESULT_OK && text) line += " : " + checker.Show(text);
    std::printf("%s\n", line.c_str());
    for (XmlNode child : ChildElements(element)) PrintElement(checker, child, depth + 1);
}

// Prints the resolved values table first. Then it prints each Action section of the resolved
// document, with its name attribute if it has one.
void Checker::Dump() {
    std::printf("values:\n");
    for (XmlNode entry : ChildElements(script_.ValuesTable())) {
        const char* text = nullptr;
        XmlGetText(entry, &text);
        std::printf("  %s = %s\n", Show(NameOf(entry)).c_str(), Show(text ? text : "").c_str());
    }
    XmlNode config = nullptr;
    XmlFindChild(script_.ResolvedDocument(), "Config", &config);
    for (XmlNode section : ChildElements(config)) {
        if (std::strcmp(NameOf(section), "Action")) continue;
        const char* name = nullptr;
        if (XmlGetAttribute(section, "name", &name) == RESULT_OK)
            std::printf("Action \"%s\":\n", Show(name).c_str());
        else
            std::printf("Action (no name):\n");
        for (XmlNode element : ChildElements(section)) PrintElement(*this, element, 1);
    }
}

// The product directory of a script that lies where a product keeps it,
// DIR/PackageFiles/SetupScript.xml (names compared without regard to case,
// as Windows does): DIR, "." for a relative path that starts there. Empty
// for a script anywhere else.
std::string ProductDirOfScript(const std::string& script) {
    // Compares ASCII letters without case. For example, "dist/PackageFiles/SetupScript.xml" gives
    // "dist", "PackageFiles/setupscript.xml" gives ".", and "/PackageFiles/SetupScript.xml" gives
    // "/". A bare "SetupScript.xml" has no slash, so it gives "".
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const size_t name = script.find_last_of('/');
    if (name == std::string::npos || lower(script.substr(name + 1)) != "setupscript.xml") return std::string();
    const std::string folder = script.substr(0, name);
    const size_t parent = folder.find_last_of('/');
    const std::string folderName = parent == std::string::npos ? folder : folder.substr(parent + 1);
    if (lower(folderName) != "packagefiles") return std::string();
    if (parent == std::string::npos) return ".";
    return parent == 0 ? "/" : folder.substr(0, parent);
}

}  // namespace

const char kCheckUsage[] =
    "usage: zpack check SCRIPT [--lang CODE] [--target win32|win64] [--package DIR] [--werror] [--dump]\n"
    "  Loads and resolves a setup script as the installer would and reports each\n"
    "  problem as FILE:LINE:COL: error|warning: TEXT. Errors make the installer\n"
    "  refuse the script; warnings name what it accepts but most likely does not\n"
    "  do as meant. Exit status 1 for any error.\n"
    "  --lang CODE      language code 0-10 (default 1, English)\n"
    "  --target T       win64 (default) or win32: the Windows the folders come from\n"
    "  --package DIR    the product directory: paths below $(srcroot) must name its\n"
    "                   files (zpack build checks so). Without it, a SCRIPT at\n"
    "                   DIR/PackageFiles/SetupScript.xml is checked with DIR as the\n"
    "                   product directory; any other SCRIPT without these checks\n"
    "  --werror         count warnings as errors\n"
    "  --dump           print the resolved values and the action lists\n";

// zpack build calls this too, with argv built as {script, "--package", root, "--werror"} and argc
// of 3 or 4. An argc of 3 leaves out --werror.
int CmdCheck(int argc, char** argv) {
    const char* file = nullptr;
    int language = LANGUAGE_EN_US;
    bool windows64 = true;
    bool dump = false;
    bool werror = false;
    const char* packageDir = nullptr;
    // Each branch moves i past what it took: TakeOption for an option with a value, and the
    // explicit ++i for a flag or the file.
    for (int i = 0; i < argc;) {
        const char* value = nullptr;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kCheckUsage, stdout);
            return 0;
        } else if (TakeOption(argc, argv, i, "--lang", value)) {
            char* end = nullptr;
            // The whole value must be a decimal number from 0 to 10. For example, "3x" leaves end
            // at 'x' and is refused.
            long code = value ? std::strtol(value, &end, 10) : -1;
            if (!value || !*value || *end || code < 0 || code > 10)
                return UsageFail(std::string("check: --lang takes a language code from 0 to 10, not '") +
                                 (value ? value : "") + "'");
            language = static_cast<int>(code);
        } else if (TakeOption(argc, argv, i, "--target", value)) {
            if (value && !std::strcmp(value, "win32"))
                windows64 = false;
            else if (value && !std::strcmp(value, "win64"))
                windows64 = true;
            else
                return UsageFail(std::string("check: --target takes win32 or win64, not '") +
                                 (value ? value : "") + "'");
        } else if (TakeOption(argc, argv, i, "--package", value)) {
            if (!value || !*value) return UsageFail("check: --package needs a directory");
            packageDir = value;
        } else if (!std::strcmp(argv[i], "--dump")) {
            dump = true;
            ++i;
        } else if (!std::strcmp(argv[i], "--werror")) {
            werror = true;
            ++i;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageFail(std::string("check: unknown option '") + argv[i] + "'");
        } else if (!file) {
            file = argv[i++];
        } else {
            return UsageFail(std::string("check: unexpected argument '") + argv[i] + "'");
        }
    }
    // Without a script there is nothing to check. The usage goes to stderr, with the usage exit
    // status.
    if (!file) {
        std::fputs(kCheckUsage, stderr);
        return kExitUsage;
    }

    // The folders that variables resolve to follow the chosen Windows and the language's LANGID.
    TypicalFolderProvider provider(windows64, LangIdOfLanguageCode(language));
    SetupScript script(&provider);
    CheckReport report(file, werror);
    Checker checker(report, script);

    std::string bytes;
    ResultCode rc = ReadWholeFile(file, bytes);
    // A failed read keeps its result, so CheckLoad reports it like any other failure to load.
    if (rc == RESULT_OK) rc = script.LoadFromMemory(bytes.data(), bytes.size());
    if (!checker.CheckLoad(rc)) return kExitError;

    ListCheckOptions options;
    options.extractionDir = kExtractionDir;
    // --package wins. Otherwise the directory is derived from where the script lies. An empty
    // result leaves out the checks of paths below $(srcroot).
    options.packageDir = packageDir ? packageDir : ProductDirOfScript(file);
    options.windows64 = windows64;
    // Lets the checks in other files print script bytes the way this checker shows them.
    options.show = [&checker](const std::string& raw) { return checker.Show(raw); };

    CheckEncodingValid(script, report);
    // The built-in folder variables are defined before the definitions table is collected, so
    // references to them count as defined.
    if (!script.SetFolderVariables(kExtractionDir)) {
        checker.Report(0, 0, "the built-in folder variables cannot be defined");
        return kExitError;
    }
    // Misspelt sections are warned about once by CheckSectionNames. The names they alone define
    // are then hidden from the reference check.
    checker.HideVariables(CheckSectionNames(script, report, options));
    // The table of definitions as Resolve will use it: the last one wins.
    CollectVariables(script.SourceDocument(), script.DefinitionsTable(), script.TextLanguage().c_str());
    // Both checks run before either result is tested, so one run reports undefined names and
    // endless chains together.
    bool referencesOk = checker.CheckReferences();
    bool chainsOk = checker.CheckChains();
    if (!referencesOk || !chainsOk) return kExitError;
    // Resolve is attempted only after both checks pass. When it fails, nothing after it can be
    // checked.
    if (!checker.CheckResolve(script.Resolve())) return kExitError;
    // From here on, no check stops the run: each one adds its findings to the same report.
    checker.CheckProduct();
    // CheckScopeValues and CheckScopeNeeds are both given the same options.scope.
    CheckScopeValues(script, report, options.scope);
    CheckActionLists(script, report, options);
    CheckEngineWrittenEntry(script, report);
    CheckScopeNeeds(script, report, options, options.scope);
    CheckWizardTexts(script, report);
    CheckWizardTextFit(script, report, options);
    CheckLogo(script, report, options);

    // --dump prints even when errors were found. The success line appears only without --dump and
    // without errors.
    if (dump)
        checker.Dump();
    else if (!checker.problems())
        std::printf("%s: the installer would load this script\n", file);
    // A failed flush of stdout ends the command with Fail and no result from the checks.
    if (std::fflush(stdout) != 0) return Fail("cannot write the output");
    // zpack build treats any status other than 0 as a script that would stop the installer.
    return checker.problems() ? kExitError : 0;
}

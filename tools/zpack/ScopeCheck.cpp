/*
 * Checks a script against whom its product installs for. CheckScopeValues reads the scope. For a
 * product that installs only per user, it redefines $(InstallDir) and resolves the script again,
 * which changes the script every later check reads. CheckScopeNeeds then walks every element of
 * every <Action> list in the resolved script. It compares target paths with the values of the
 * machine folders, and registry roots and certificate stores with fixed names. Reports are placed
 * at the element as written, matched by position in the source document.
 */
#include "ScopeCheck.h"

#include <cstring>
#include <string>
#include <vector>

#include "appcore/InstallShape.h"
#include "ZpackOptions.h"
#include "script/SetupScript.h"

namespace {

// The folders every account shares or the system owns: a per-user run may
// not write there.
const char* const kMachineFolders[] = {"pf",  "pf32",          "pf64",          "commonprograms",
                                       "commondesktop", "commonappdata", "usercommon",
                                       "win", "sys",           "sys32",         "sys64"};

// Attributes naming what an element writes or removes.
struct TargetAttribute {
    const char* element;
    const char* attribute;
};
// Each pair is an element name and its path attribute. Only these four attributes are compared
// with the machine folders.
const TargetAttribute kTargets[] = {
    {"File", "Dest"},    {"DelFile", "Src"},  {"DelDir", "Src"},
    {"CreateShortcut", "RootPath"},
};

// Certificate stores of the machine, compared without regard to case; any other store name passes.
const char* const kMachineStores[] = {"ROOT", "TRUST", "CA"};

std::string Utf8Of(const EncodedString& value) { return WideToUtf8(value.WideString()); }

std::string ValueOf(SetupScript& script, const char* name) {
    EncodedString value;
    return script.GetString(name, value) == RESULT_OK ? Utf8Of(value) : std::string();
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// True when `path` is `folder` or lies below it, ignoring case.
bool IsWithin(const std::string& path, std::string folder) {
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    // Trailing separators are trimmed from the folder first, so "C:\Apps\" and "C:\Apps" match
    // alike. "C:\Apps\x" lies within it, while "C:\AppsX" does not, because the next character
    // must be '\'. An empty folder matches nothing.
    if (folder.empty() || path.size() < folder.size()) return false;
    if (!EqualNoCase(path.substr(0, folder.size()), folder)) return false;
    return path.size() == folder.size() || path[folder.size()] == '\\';
}

std::string Attribute(XmlNode element, const char* name) {
    const char* value = nullptr;
    // A missing attribute and a null value both read as the empty string.
    return XmlGetAttribute(element, name, &value) == RESULT_OK && value ? value : "";
}

// The elements of every action list, resolved, with the element of the
// script as written at the same place (for the line shown).
struct Placed {
    XmlNode resolved;
    XmlNode written;
};

std::vector<Placed> ListElements(SetupScript& script) {
    XmlNode resolvedConfig = nullptr, writtenConfig = nullptr;
    XmlFindChild(script.ResolvedDocument(), "Config", &resolvedConfig);
    XmlFindChild(script.SourceDocument(), "Config", &writtenConfig);
    const std::vector<XmlNode> resolved = ChildElements(resolvedConfig);
    const std::vector<XmlNode> written = ChildElements(writtenConfig);
    std::vector<Placed> out;
    // Pairs by position: the i-th child of the resolved Config goes with the i-th child of the
    // written one, but only when that one is an Action too.
    for (size_t i = 0; i < resolved.size(); ++i) {
        if (std::strcmp(NameOf(resolved[i]), "Action")) continue;
        const std::vector<XmlNode> elements = ChildElements(resolved[i]);
        std::vector<XmlNode> places;
        if (i < written.size() && !std::strcmp(NameOf(written[i]), "Action")) places = ChildElements(written[i]);
        for (size_t e = 0; e < elements.size(); ++e)
            out.push_back({elements[e], places.size() == elements.size() ? places[e] : elements[e]});
    }
    return out;
}

}  // namespace

void CheckScopeValues(SetupScript& script, CheckReport& report, ScopeSupport& out) {
    out = ScopeSupport::Machine;
    EncodedString scope;
    // A missing Scope keeps machine. An unparsable one is reported and reset to machine, because
    // the parse may already have written `out`.
    if (script.GetString("Scope", scope) == RESULT_OK && !ParseScopeSupport(scope.WideString(), out)) {
        report.Error(0, 0, "Scope '" + Utf8Of(scope) + "' is none of machine, user, both: the installer refuses it");
        out = ScopeSupport::Machine;
    }
    EncodedString userDir;
    const bool hasUserDir = script.GetString("UserInstallDir", userDir) == RESULT_OK;
    // An empty UserInstallDir is reported here and then passed over below, so the default per-user
    // path is used instead.
    if (hasUserDir && userDir.IsEmpty()) report.Error(0, 0, "product value UserInstallDir is empty");
    // Only a product that installs just per user is resolved again; one of both scopes keeps its
    // per-machine resolution.
    if (out != ScopeSupport::User) return;

    // A per-user run's $(InstallDir).
    std::u16string dir;
    if (hasUserDir && !userDir.IsEmpty()) {
        dir = userDir.WideString();
    } else {
        EncodedString programs, publisher, product;
        script.GetString("localprograms", programs);
        script.GetString("Publisher", publisher);
        script.GetString("ProductName", product);
        // Example: localprograms "L", Publisher "P" and ProductName "N" give "L\P\N" before
        // normalizing. An unset value leaves its part empty.
        dir = programs.WideString() + u"\\" + publisher.WideString() + u"\\" + product.WideString();
    }
    dir = NormalizeInstallDir(dir);
    // Redefining InstallDir and resolving again change `script` for every check that follows this
    // call.
    if (script.DefineValue("InstallDir", EncodedString::FromWide(dir.c_str(), 65001)) != RESULT_OK ||
        script.Resolve() != RESULT_OK)
        report.Error(0, 0, "the script does not resolve with the per-user install directory " + WideToUtf8(dir));
}

void CheckScopeNeeds(SetupScript& script, CheckReport& report, const ListCheckOptions& options, ScopeSupport scope) {
    if (scope == ScopeSupport::Machine) return;
    const bool userOnly = scope == ScopeSupport::User;
    std::vector<std::pair<std::string, std::string>> folders;  // variable, value
    // Unset or empty folder variables are left out, so they can match no path.
    for (const char* name : kMachineFolders) {
        const std::string value = ValueOf(script, name);
        if (!value.empty()) folders.emplace_back(name, value);
    }
    for (const Placed& placed : ListElements(script)) {
        const std::string kind = NameOf(placed.resolved);
        if (kind == "AddRegister" || kind == "DelRegister") {
            // The root is compared with exact case. HKEY_LOCAL_MACHINE is reported as an error for
            // a per-user product and as a warning for a product of both scopes.
            if (Attribute(placed.resolved, "Root") != "HKEY_LOCAL_MACHINE") continue;
            if (userOnly)
                report.ErrorAt(placed.written, "<" + kind + "> Root=\"HKEY_LOCAL_MACHINE\" in a product that installs "
                                                            "per user: its run may not write the machine's registry; "
                                                            "use HKEY_SCOPE or HKEY_CURRENT_USER");
            else
                report.WarningAt(placed.written, "<" + kind + "> Root=\"HKEY_LOCAL_MACHINE\" in a product that "
                                                              "installs per user too: a per-user run fails there; "
                                                              "HKEY_SCOPE follows the run");
            continue;
        }
        // From here on, every check applies only to a product that installs just per user.
        if (!userOnly) continue;
        if (kind == "RegCertFile" || kind == "UnRegCert") {
            const std::string store = Attribute(placed.resolved, "StoreName");
            // Every store is compared; at most one can match, so an element gets at most one store
            // error.
            for (const char* machineStore : kMachineStores)
                if (EqualNoCase(store, machineStore))
                    report.ErrorAt(placed.written, "<" + kind + "> StoreName=\"" + options.show(store) +
                                                       "\" is a store of the machine, which a product that installs "
                                                       "per user cannot change (its run uses the user's store)");
            continue;
        }
        for (const TargetAttribute& target : kTargets) {
            if (kind != target.element) continue;
            const std::string path = Attribute(placed.resolved, target.attribute);
            for (const auto& folder : folders) {
                if (!IsWithin(path, folder.second)) continue;
                report.ErrorAt(placed.written, "<" + kind + "> " + target.attribute + " \"" + options.show(path) +
                                                   "\" lies in $(" + folder.first +
                                                   "), which a product that installs per user may not write");
                // One error per attribute is enough, even when the path lies within several of the
                // folders.
                break;
            }
        }
    }
}

#pragma once
// What `zpack check` reads in a setup script: its sections, action lists and wizard texts,
// after the script has been resolved: what the installer refuses (errors)
// and what it accepts but most likely does not do as meant (warnings). The
// elements are checked through the engine's ElementSchema table, the same
// table the installer's action kinds read their attributes through.
#include <functional>
#include <set>
#include <string>

#include "CheckReport.h"
#include "appcore/InstallScope.h"

class SetupScript;

struct ListCheckOptions {
    // The directory the installer extracts the package to, as the script
    // sees it through srcroot (ending in a backslash).
    std::string extractionDir;
    // The product directory being packed; empty: paths into the package
    // are not checked.
    std::string packageDir;
    bool windows64 = true;
    // For whom the product installs: the shortcut folders a run of it
    // accepts are the all-users ones per machine, the user's own per user.
    ScopeSupport scope = ScopeSupport::Machine;
    // Script bytes shown as UTF-8.
    std::function<std::string(const std::string&)> show;
};

// Sections of <Config> whose name is close to one the installer reads
// (<SetupInf>): one warning each. Returns the names of the variables they
// define, which the installer will not see.
std::set<std::string> CheckSectionNames(SetupScript& script, CheckReport& report, const ListCheckOptions& options);

// Text in bytes that are not valid in the script's declared encoding.
void CheckEncodingValid(SetupScript& script, CheckReport& report);

// The action lists: their names, the pairing of install and uninstall
// lists, every element against the schema, description templates, paths
// into the package, shortcuts and elements that do nothing on the target.
void CheckActionLists(SetupScript& script, CheckReport& report, const ListCheckOptions& options);

// The wizard's texts, in each language the script writes (en_us when it
// writes none), when the script has an install or uninstall list; and the
// children of every text, which must be named as languages.
void CheckWizardTexts(SetupScript& script, CheckReport& report);

// SetupInfo's Logo: a path inside the package, naming one of its files
// when the package directory is known.
void CheckLogo(SetupScript& script, CheckReport& report, const ListCheckOptions& options);

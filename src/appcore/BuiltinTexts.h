#pragma once
// The few texts the installer shows without its script: when the package
// cannot be prepared the script's texts may be missing, and the help box
// is needed before any package is read. English, or Simplified Chinese on
// a system whose language is Chinese.
#include <cstdint>
#include <string>

#include "appcore/CommandLine.h"

enum class BuiltinLanguage { English, Chinese };

// The language of the built-in texts for a Windows language id
// (GetUserDefaultUILanguage): Chinese for every Chinese variant, English
// for every other language.
BuiltinLanguage BuiltinLanguageFor(uint16_t languageId);

// Why a package could not be prepared.
enum class PrepareFailure {
    None,
    TempDirectory,     // no package directory could be made in the temporary directory
    PackageMissing,    // the executable carries no package
    PackageDamaged,    // the package's listing or an entry cannot be read (corrupt, truncated)
    InstallerDamaged,  // the package's check failed: its bytes are not the ones the packer wrote
    ScriptNotLoaded,   // the setup script is missing or not well-formed
    ScriptUnresolved,  // a variable of the script cannot be resolved
    ValueMissing,      // a product value (ProductCode, ..., InstallDir) is missing
    VersionInvalid,    // the Version value does not parse
    ScopeInvalid,      // the Scope value is none of machine, user, both
    // The install directory or the scope the run would use cannot be used
    // (`detail` says which and why); the run ends as a command line that
    // cannot be used (exit 1639), with nothing installed.
    ShapeRefused,
};

// The reason in a few words, in English, for the log ("the package is
// damaged or truncated"); `detail` names the value of ValueMissing.
std::u16string PrepareFailureReason(PrepareFailure failure, const std::u16string& detail);

// Caption and text of the box shown when the package cannot be prepared;
// the text names the reason. A package that fails its check gives only
// "The installer is damaged; download it again"; a refused directory or
// scope gives only the reason, without the hint at a damaged download.
std::u16string PrepareFailureCaption(BuiltinLanguage language);
std::u16string PrepareFailureText(BuiltinLanguage language, PrepareFailure failure,
                                  const std::u16string& detail);

// Caption and text of the help box (/?, /H, /HELP): every switch with one
// line each, and the exit codes.
std::u16string HelpCaption(BuiltinLanguage language);
std::u16string HelpText(BuiltinLanguage language);

// The first lines of the box shown for a command line that cannot be used:
// which argument and why (the help text follows them in the box). Empty
// when `switches` has no problem.
std::u16string InvalidCommandLineText(BuiltinLanguage language, const CommandLineSwitches& switches);

// What the wizard says while a run is undone: after Cancel, and after a
// failure.
std::u16string CancellingText(BuiltinLanguage language);
std::u16string RollingBackText(BuiltinLanguage language);

// Caption and text of the box of an uninstall that finds the product not
// installed (the wizard; an unattended run only logs it). `product` is
// the product's name.
std::u16string NotInstalledCaption(BuiltinLanguage language);
std::u16string NotInstalledText(BuiltinLanguage language, const std::u16string& product);

// The wizard's choice of scope for a product that installs either way: for
// every user of the machine (administrator rights), or for the current
// user only.
std::u16string ScopeChoiceMachineText(BuiltinLanguage language);
std::u16string ScopeChoiceUserText(BuiltinLanguage language);

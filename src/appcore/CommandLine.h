#pragma once
// The installer's command line and the file-name rule. The decisions are
// pure functions over texts so that they can be checked case by case; the
// controller feeds them GetCommandLineW's arguments and its own module path.
//
//   /SILENT, /S, -S   run without questions (any number of times, anywhere)
//   /UNINSTALL        run mode 4
//   /REPAIR           run mode 1
//   /UPGRADE          run mode 2
//
// Switches match case-insensitively and as a whole: "/UNINSTALL=1" or
// "--silent" match nothing and are ignored, as is every argument that is no
// switch. The first mode switch wins; later ones are ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "appcore/InstallScope.h"
#include "appcore/RunMode.h"

struct CommandLineSwitches {
    bool silent = false;
    // /PASSIVE: silent with progress. `silent` is set too (nothing is
    // asked, exit codes as with /S); the wizard shows its progress page.
    bool passive = false;
    int32_t runMode = RUN_MODE_UNSET;  // unset when no mode switch was given
    // /D=path, /DIR=path, INSTALLDIR=path: the install directory of this
    // run, as given (empty: none given).
    std::u16string installDir;
    ScopeRequest scope = ScopeRequest::None;  // /ALLUSERS, /CURRENTUSER
    bool allowDowngrade = false;              // /ALLOWDOWNGRADE
    // The argument that cannot be used (unknown, malformed, missing its
    // value, contradicting another); empty when every one is fine.
    std::u16string invalidArgument;
};

// Reads the switches from the arguments after the program path.
CommandLineSwitches ReadSwitches(const std::vector<std::u16string>& arguments);

// The file-name rule: true when the file name of `modulePath` (the part after
// its last backslash), in lower case, contains "uninstall.exe". A path
// without a backslash never matches.
bool IsUninstallerFileName(const std::u16string& modulePath);

// The run mode chosen by the switches, or by the file-name rule when no mode
// switch was given: RUN_MODE_UNINSTALLER or RUN_MODE_INSTALL.
int32_t ChooseRunMode(const CommandLineSwitches& switches, const std::u16string& modulePath);

// Parameters of the relaunched uninstaller copy: "/UNINSTALL", and " /S" in
// silent mode.
std::u16string RelaunchParameters(bool silent);

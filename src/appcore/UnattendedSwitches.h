#pragma once
// The switches of unattended runs, beside the mode and silent switches:
//
//   /?, /H, /HELP          the help box (nothing in silent mode)
//   /LOG=path, /LOG path   where the log goes
//
// and the marks with which the installed uninstaller starts its temporary
// copy, so that the copy knows itself by identity rather than by its run
// mode (a Setup.exe /UNINSTALL started by hand must not delete itself):
//
//   /UNINSTALLCOPY=path    the copy's own path, as the launcher made it
//   /LAUNCHER=path         the launcher's image, in the installation directory
//   /LAUNCHERPARK=path     where the copy moves the launcher's image before
//                          the uninstall list runs
//   /LAUNCHERREPORT=n      the inherited handle (decimal) through which the
//                          copy tells the launcher how the uninstallation
//                          ended (see appcore/HandoverRules.h)
//
// Names match case-insensitively; a value follows "=" directly (only /LOG
// also takes its path as the next argument). Arguments that are none of
// these are left to the other switches (appcore/CommandLine.h), which also
// refuse these when they are malformed (ClassifyUnattendedArgument).
#include <cstdint>
#include <string>
#include <vector>

struct UnattendedSwitches {
    bool help = false;
    std::u16string logPath;
    std::u16string copyPath;
    std::u16string launcherPath;
    std::u16string parkingPath;
    uint32_t reportHandle = 0;  // 0: none, or not a plain decimal number
};

// Reads these switches from the arguments after the program path. "/LOG"
// as the last argument, or followed by a switch (an argument that starts
// with "/" or "-"), has no path and is ignored; a later switch of the same name
// replaces an earlier value.
UnattendedSwitches ReadUnattendedSwitches(const std::vector<std::u16string>& arguments);

// What arguments[index] is to these switches.
enum class UnattendedArgument {
    NotMine,       // none of these switches
    Fine,          // one of them, well-formed
    MissingValue,  // "/LOG=", "/LOG" without a path, "/LAUNCHER" without "="
    TakesNoValue,  // "/?=1", "/HELP=yes"
    BadValue,      // "/LAUNCHERREPORT=abc": not a handle number
};
// Classifies arguments[index]; `used` gets the number of arguments it takes
// (2 for "/LOG path", else 1).
UnattendedArgument ClassifyUnattendedArgument(const std::vector<std::u16string>& arguments,
                                              size_t index, size_t& used);

// True when this process is the temporary copy its launcher marked: the
// mark names `modulePath` (compared without regard to ASCII case).
bool IsMarkedCopy(const UnattendedSwitches& switches, const std::u16string& modulePath);

// One argument for a command line, quoted so that the system's splitting
// gives it back whole (spaces, and backslashes before the closing quote).
std::u16string QuoteArgument(const std::u16string& argument);

// How the temporary copy shows itself: as the launcher was asked to show
// itself (no switch, /S, /PASSIVE).
enum class CopyDisplay { Wizard, Silent, Passive };

// The parameters of the temporary copy: "/UNINSTALL", " /S" or " /PASSIVE"
// as `display` says, then the log and the three marks, each quoted, and the
// report handle's mark unless `reportHandle` is 0.
std::u16string CopyParameters(CopyDisplay display, const std::u16string& logPath,
                              const std::u16string& copyPath, const std::u16string& launcherPath,
                              const std::u16string& parkingPath, uint32_t reportHandle);

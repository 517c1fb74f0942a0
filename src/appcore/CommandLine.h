#pragma once
// The installer's command line and the file-name rule. The decisions are
// pure functions over texts so that they can be checked case by case; the
// controller feeds them GetCommandLineW's text, split by the system, and its
// own module path.
//
//   /S, /SILENT, -S       run without windows and without questions
//   /PASSIVE              run without questions, showing only the progress
//   /UNINSTALL            run mode 4
//   /REPAIR               run mode 1
//   /UPGRADE              run mode 2
//   /VERIFY               run mode 5
//   /D=path               the install directory; the last argument, and
//                         everything after "/D=" to the end of the line is
//                         the path (spaces included, no quotes needed)
//   /DIR=path             the install directory ("/DIR="C:\a b"" quoted)
//   INSTALLDIR=path       the install directory, as Windows Installer has it
//   /ALLUSERS             install for every account of the machine
//   /CURRENTUSER          install for the invoking account only
//   /ALLOWDOWNGRADE       a silent run may replace a newer installed version
//   /?, /H, /HELP, /LOG=path, /LOG path, and the marks of the uninstaller's
//                         temporary copy: see appcore/UnattendedSwitches.h
//
// Switch names match case-insensitively and as a whole. The command line is
// strict: an argument that is no switch of this installer ("/BOGUS",
// "--silent", a bare word), a switch with a value it does not take ("/S=1",
// "/UNINSTALL=1") or without the value it needs ("/LOG=", "/D="), a
// malformed value ("/LAUNCHERREPORT=abc"), and switches that contradict one
// another (two different run modes, /ALLUSERS with /CURRENTUSER, two
// different install directories) make the command line unusable: the run
// then does nothing and ends with 1639. The same switch given twice is fine.
// Whether an install directory is usable is decided later, with the script.
#include <cstdint>
#include <string>
#include <vector>

#include "appcore/InstallScope.h"
#include "appcore/RunMode.h"

// Why an argument cannot be used.
enum class ArgumentProblem : int32_t {
    None = 0,
    Unknown,        // no switch of this installer
    MissingValue,   // "/LOG=", "/D=", "/DIR", "/LOG" as the last argument
    TakesNoValue,   // "/S=1", "/UNINSTALL=1"
    BadValue,       // "/LAUNCHERREPORT=abc"
    Contradicts,    // contradicts `conflictsWith`, given before it
    NotLast,        // "/D=" followed by another switch
};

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
    // value, contradicting another); empty when every one is fine. The
    // first such argument counts; the others are still read, so that a
    // silent switch after it keeps the run silent.
    std::u16string invalidArgument;
    ArgumentProblem problem = ArgumentProblem::None;
    // For ArgumentProblem::Contradicts: the earlier argument it contradicts.
    std::u16string conflictsWith;
};

// Reads the switches from the arguments after the program path (as
// CommandLineArguments gives them: a "/D=" tail is one argument).
CommandLineSwitches ReadSwitches(const std::vector<std::u16string>& arguments);

// Splits a command line into its arguments, the program path first, as the
// system does (CommandLineToArgvW).
typedef std::vector<std::u16string> (*CommandLineSplitter)(const std::u16string& commandLine);

// The arguments after the program path of the whole command line
// `commandLine`, split by `split`, with the install directory's "/D=" read
// as the NSIS family of installers reads it: the last argument that starts
// with "/D=" (any case) takes the rest of the line, spaces included, with
// trailing blanks removed (and the quotes around it, when the whole rest is
// quoted). It must be the last argument: when one of the split arguments
// after it looks like a switch (it starts with "/", or "-" and a letter, or
// is an INSTALLDIR=), the arguments are returned as split, so that the
// "/D=" stands before another switch and ReadSwitches refuses it.
std::vector<std::u16string> CommandLineArguments(const std::u16string& commandLine,
                                                 CommandLineSplitter split);

// The log line for a command line that cannot be used (English), for
// example: The command line cannot be used: "/BOGUS" is not a switch of this
// installer. Empty when every argument is fine.
std::u16string CommandLineProblemText(const CommandLineSwitches& switches);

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

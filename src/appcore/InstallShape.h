#pragma once
// The shape of one run: for whom it installs (per machine or per user) and
// into which directory. Pure decisions over what the script says, what the
// command line asked and what the machine already holds; the controller
// gathers those facts and logs what is decided here.
#include <cstdint>
#include <string>

#include "appcore/InstallScope.h"

// Reads a script's <Scope> text: "machine", "user" or "both" (exactly, as
// every script name). An empty text (no element) is "machine". False, and
// `out` untouched, for any other text.
bool ParseScopeSupport(const std::u16string& text, ScopeSupport& out);

// Where the product is installed already (its install record or its
// uninstall entry): for the current user, for the machine, both or neither.
struct InstalledPlaces {
    bool user = false;
    bool machine = false;
};

// The scope of a run, or why the command line's request cannot be served.
struct ScopeDecision {
    InstallScope scope = RUN_SCOPE_MACHINE;
    // Non-null when the request contradicts the product: the run ends as a
    // command line that cannot be used, with this text in its log.
    const char* refusal = nullptr;
    // What chose the scope, for the log ("the command line", ...).
    const char* reason = "";
};

// A product of one scope gets that scope; a request for the other one is
// refused. A product of both gets what /ALLUSERS or /CURRENTUSER ask for;
// without a request, the scope it is installed in (the machine's when it
// is installed in both and the process is an administrator, else the
// user's), else the machine's for an administrator and the user's for
// anyone else.
ScopeDecision DecideScope(ScopeSupport support, ScopeRequest request, const InstalledPlaces& installed,
                          bool administrator);

// Where the install directory of a run came from.
enum class InstallDirSource { CommandLine, Recorded, Script };

// "from the command line", "recorded", "the script".
const char* InstallDirSourceText(InstallDirSource source);

// The directory of a run: the one the command line gave, else the one the
// product was installed to (when `recorded` is not empty: the caller gives
// it for an upgrade, repair, uninstall, verification or an install over
// the installed product), else the script's for the scope.
InstallDirSource ChooseInstallDir(const std::u16string& given, const std::u16string& recorded,
                                  const std::u16string& scriptDir, std::u16string& chosen);

// Why an install directory cannot be used.
enum class InstallDirProblem {
    None,
    Relative,       // not a full path (no drive letter and root, no \\server\share)
    DriveRoot,      // C:\ itself
    ShareRoot,      // \\server\share itself
    InsideWindows,  // the Windows directory or a directory below it
    IsFile,         // an existing file has the name
};

// The problem in a few words for the log ("it is not a full path", ...).
const char* InstallDirProblemText(InstallDirProblem problem);

// The directory as the run uses it: forward slashes made backslashes,
// repeated backslashes, "." and ".." steps taken out, and no trailing
// backslash (a drive root keeps its own: "C:\"). A text that is no full
// path is returned with only its slashes and trailing backslash changed.
std::u16string NormalizeInstallDir(const std::u16string& dir);

// The problem of the normalized `dir` (NormalizeInstallDir) against the
// Windows directory `windowsDir` (compared case-insensitively, as a path
// prefix); `namesFile` says whether an existing file has the name (the
// caller asks the file system).
InstallDirProblem CheckInstallDir(const std::u16string& dir, const std::u16string& windowsDir, bool namesFile);

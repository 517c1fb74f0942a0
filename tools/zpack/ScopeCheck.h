#pragma once
// What `zpack check` reads in a script about for whom its product installs
// (SetupInfo <Scope>): a per-user product must not need the machine, and a
// product of both scopes should write the machine's registry only through
// HKEY_SCOPE.
#include "CheckReport.h"
#include "ScriptContentCheck.h"
#include "appcore/InstallScope.h"

class SetupScript;

// Reads <Scope> (an error when it is none of machine, user, both; `out`
// then machine) and <UserInstallDir> (an error when given empty). For a
// product that installs per user, the script is resolved again with
// $(InstallDir) as a per-user run has it (UserInstallDir, or
// $(localprograms)\$(Publisher)\$(ProductName)), so that the checks after
// it see the lists as that run does.
void CheckScopeValues(SetupScript& script, CheckReport& report, ScopeSupport& out);

// For a product only per user, errors for what needs the machine: a path
// of an all-users or system folder ($(pf), $(pf32), $(pf64),
// $(commonprograms), $(commondesktop), $(commonappdata), $(usercommon),
// $(win), $(sys)...) as a Dest, a RootPath or the Src of a deletion; an
// HKEY_LOCAL_MACHINE registry element; a certificate store of the machine
// (ROOT, TRUST, CA). For a product of both scopes, a warning for each
// HKEY_LOCAL_MACHINE registry element (HKEY_SCOPE follows the run).
void CheckScopeNeeds(SetupScript& script, CheckReport& report, const ListCheckOptions& options, ScopeSupport scope);

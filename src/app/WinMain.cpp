// The installer executable's entry point: a dialog-based program whose only
// work is SetupApp::InitInstance. The process is a ladder: each part is
// started in turn and stopped in the reverse order through the one way out
// at the end, the same on every path; nothing that matters is left to
// static destructors. A run that cannot go on ends through EndAbnormally.
#include <windows.h>

#include "app/AbnormalEnd.h"
#include "app/PackageCheckTask.h"
#include "app/SetupApp.h"
#include "app/SetupController.h"
#include "platform/SystemLibrary.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    // First of all, before anything loads a DLL: DLLs come from the system
    // directory only, never from the folder Setup.exe was started from.
    LimitDllSearchToSystemDirectory();
    // Every way out of a broken run (abort, terminate, a fault) ends as the
    // runtime's own failures do: with a log line, the package directory
    // removed and exit code 1603, and no box.
    InstallAbnormalEndHandlers();
    // No system box for an empty card reader or a missing network drive: a
    // silent run must not wait for an answer.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    // 1. The package's check begins now, on threads of its own, and runs
    // while the program sets itself up; the first use of the package waits
    // for it.
    PackageCheckTask packageCheck;
    packageCheck.Start(SETUP_PACKAGE_RESOURCE_ID);

    // 2. The runtime, the controller, the command line and the wizard.
    SetupApp app;
    app.InitInstance(instance);

    // Down the ladder: the controller and the runtime (ExitInstance), then
    // the check, which a run that never used its package (help, a failed
    // command line) ends here.
    app.ExitInstance();
    packageCheck.End();
    return static_cast<int>(app.ExitCode());
}

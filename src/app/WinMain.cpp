// The installer executable's entry point: a dialog-based program whose only
// work is SetupApp::InitInstance. The end of the process is the ladder below,
// the same on every path; nothing that matters is left to static
// destructors.
#include <windows.h>

#include "app/PackageCheckTask.h"
#include "app/SetupApp.h"
#include "app/SetupController.h"
#include "platform/SystemLibrary.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    // First of all, before anything loads a DLL: DLLs come from the system
    // directory only, never from the folder Setup.exe was started from.
    LimitDllSearchToSystemDirectory();
    // No system box for an empty card reader or a missing network drive: a
    // silent run must not wait for an answer.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    // The package's check begins now, on threads of its own, and runs while
    // the program sets itself up; the first use of the package waits for it.
    PackageCheckTask packageCheck;
    packageCheck.Start(SETUP_PACKAGE_RESOURCE_ID);

    // Create and run: the runtime, the controller, the command line, the
    // wizard (InitInstance ends the runtime it started after the wizard).
    SetupApp app;
    app.InitInstance(instance);
    // Clean up and destroy: the controller's destructor runs the clean-up
    // once more, while the objects it uses still exist.
    SetupController::DestroyInstance();
    // A run that never used its package (help, a failed command line) ends
    // the check here.
    packageCheck.End();
    return static_cast<int>(app.ExitCode());
}

// The installer executable's entry point: a dialog-based program whose only
// work is SetupApp::InitInstance. The controller it creates is destroyed
// during static destruction, which runs its clean-up once more.
#include <windows.h>

#include "app/SetupApp.h"

static SetupApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    theApp.InitInstance(instance);
    return static_cast<int>(theApp.ExitCode());
}

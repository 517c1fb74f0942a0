#include "app/SetupApp.h"

#include <commctrl.h>
#include <shlobj.h>

#include "app/SetupController.h"
#include "app/SetupDialog.h"
#include "platform/SystemLibrary.h"
#include "runtime/Runtime.h"

namespace {
// Asks the shell to take in changed associations without waiting for it.
// The value is what counts: newer headers give the name SHCNF_FLUSHNOWAIT
// another number.
constexpr UINT kNotifyFlushNoWait = 0x2000;
}  // namespace

BOOL SetupApp::InitInstance(HINSTANCE instance) {
    instance_ = instance;

    // The wizard's progress bar is a common control. comctl32 is taken
    // from the system (its version 6, as the manifest asks), never from the
    // program's folder.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    auto initControls =
        SystemFunction<decltype(&InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
    if (initControls != nullptr) initControls(&controls);

    SetupDialog dialog(instance_);
    RuntimeStartup();

    SetupController* controller = SetupController::Instance();
    int skipDialog = 0;
    if (controller == nullptr || !controller->HandleCmdLine(&skipDialog)) {
        MessageBoxW(nullptr, L"HandleCmdLine Fail", L"", MB_TOPMOST | MB_ICONERROR);
        outcome_.end = SetupEnd::CommandLineFailed;
    } else if (skipDialog == 1) {
        outcome_.end = SetupEnd::UninstallerRelaunched;
    } else {
        dialog.Run();
        outcome_ = dialog.Outcome();
        SHChangeNotify(SHCNE_ASSOCCHANGED, kNotifyFlushNoWait, nullptr, nullptr);
        RuntimeShutdown();
    }
    return FALSE;
}

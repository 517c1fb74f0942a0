#include "app/SetupApp.h"

#include <commctrl.h>
#include <shlobj.h>

#include "app/RunLog.h"
#include "app/SetupController.h"
#include "appcore/BuiltinTexts.h"
#include "appcore/LogFile.h"
#include "sysutil/AdminToken.h"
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
    LogStartTime();  // names the default log

    // The wizard's progress bar is a common control. comctl32 is taken
    // from the system (its version 6, as the manifest asks), never from the
    // program's folder.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    auto initControls =
        SystemFunction<decltype(&InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
    if (initControls != nullptr) initControls(&controls);

    SetupDialog dialog(instance_);
    RuntimeStartup();
    runtimeStarted_ = true;
    LogProgramStart(IsAdministrator());

    // Asked for, the controller is the process's until ExitInstance (also
    // when its creation failed: the holder is then reset there).
    SetupController* controller = SetupController::Instance();
    controllerMade_ = true;
    int skipDialog = 0;
    if (controller == nullptr || !controller->HandleCmdLine(&skipDialog)) {
        LogText(u"The uninstaller's temporary copy could not be made or started");
        if (controller == nullptr || !controller->IsSilent())
            LoggedMessageBox(nullptr, L"HandleCmdLine Fail", L"", MB_TOPMOST | MB_ICONERROR);
        outcome_.end = SetupEnd::CommandLineFailed;
    } else if (controller->Switches().problem != ArgumentProblem::None) {
        // Nothing is done; whoever typed the line is told which argument
        // is wrong, with the help beneath it. A silent run shows nothing:
        // the log has the line.
        if (!controller->IsSilent()) {
            const BuiltinLanguage language = BuiltinLanguageFor(GetUserDefaultUILanguage());
            const std::u16string text =
                InvalidCommandLineText(language, controller->Switches()) + u"\n\n" + HelpText(language);
            LoggedMessageBox(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
                             reinterpret_cast<const wchar_t*>(HelpCaption(language).c_str()),
                             MB_OK | MB_ICONERROR | MB_TOPMOST);
        }
        outcome_.end = SetupEnd::CommandLineInvalid;
    } else if (controller->HelpRequested()) {
        // A silent run asks nobody and shows nothing, help included.
        if (controller->IsSilent()) {
            LogText(u"Help was asked for in silent mode: nothing is shown");
        } else {
            const BuiltinLanguage language = BuiltinLanguageFor(GetUserDefaultUILanguage());
            LoggedMessageBox(nullptr, reinterpret_cast<const wchar_t*>(HelpText(language).c_str()),
                             reinterpret_cast<const wchar_t*>(HelpCaption(language).c_str()),
                             MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        }
        outcome_.end = SetupEnd::HelpShown;
    } else if (skipDialog == 1) {
        outcome_.end = SetupEnd::UninstallerRelaunched;
        outcome_.passedOnCode = controller->RelaunchExitCode();
    } else {
        dialog.Run();
        outcome_ = dialog.Outcome();
        SHChangeNotify(SHCNE_ASSOCCHANGED, kNotifyFlushNoWait, nullptr, nullptr);
    }
    // Every run leaves a log, also one that ended before its script was read.
    if (controller != nullptr) controller->OpenDefaultLog();
    LogExitCode(ExitCode());
    // The uninstaller's copy tells its launcher that it got this far, and
    // with which code: a copy killed before this tells nothing.
    if (controller != nullptr) controller->ReportCompletion(ExitCode());
    return FALSE;
}

void SetupApp::ExitInstance() {
    if (controllerMade_) {
        SetupController::DestroyInstance();
        controllerMade_ = false;
    }
    if (runtimeStarted_) {
        RuntimeShutdown();
        runtimeStarted_ = false;
    }
}

// The controller's singleton, its life, its small accessors and the runs of
// the action lists (handed to an ActionRunner).
#include "app/SetupController.h"

#include <new>

#include "actions/ActionFactory.h"
#include "app/PackageCheckTask.h"
#include "app/PendingRestart.h"
#include "app/RunningScope.h"
#include "app/RunLog.h"
#include "app/SetupDialog.h"
#include "appcore/ExitCode.h"
#include "appcore/LogFile.h"
#include "app/UninstallerCopy.h"
#include "runtime/Runtime.h"
#include "sysutil/AdminToken.h"

namespace {

// Guards the creation and the destruction of the controller.
class CreationLock {
public:
    CreationLock() { InitializeCriticalSection(&section_); }
    ~CreationLock() { DeleteCriticalSection(&section_); }
    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// Holds the process's controller from Instance to DestroyInstance. It has
// no destructor: destroyed during static destruction, the controller would
// outlive objects it still uses (a build without optimisation crashes
// there), so the entry function destroys it explicitly.
struct ControllerHolder {
    bool owns = false;
    std::atomic<SetupController*> pointer{nullptr};
};

CreationLock g_creationLock;
ControllerHolder g_holder;

}  // namespace

SetupController* SetupController::Instance() {
    SetupController* controller = g_holder.pointer.load(std::memory_order_acquire);
    if (controller) return controller;

    g_creationLock.Enter();
    controller = g_holder.pointer.load(std::memory_order_acquire);
    if (!controller) {
        controller = new (std::nothrow) SetupController();
        SetupController* earlier = g_holder.pointer.exchange(controller);
        if (g_holder.owns && earlier != controller) delete earlier;
        g_holder.owns = true;
    }
    g_creationLock.Leave();
    return controller;
}

void SetupController::DestroyInstance() {
    g_creationLock.Enter();
    SetupController* controller = g_holder.pointer.exchange(nullptr);
    const bool owned = g_holder.owns;
    g_holder.owns = false;
    g_creationLock.Leave();
    if (owned) delete controller;
}

SetupController::SetupController()
    : factory(nullptr),
      stopRequested(0),
      runMode(RUN_MODE_UNSET),
      silent(0),
      runningLists(0),
      lastRunResult(RESULT_OK),
      restartNeeded(false),
      relaunchExitCode(0),
      prepareFailure(PrepareFailure::None) {
    // The entry has started the runtime already; this call then does nothing.
    RuntimeStartup();
    factory = new (std::nothrow) ActionFactory();

    // Relative paths of the process resolve in the temporary directory.
    wchar_t tempDir[MAX_PATH] = {};
    DWORD length = GetTempPathW(MAX_PATH, tempDir);
    if (length > 0 && length < MAX_PATH) SetCurrentDirectoryW(tempDir);
}

SetupController::~SetupController() {
    delete factory;
    factory = nullptr;
    Cleanup();
}

void SetupController::SetRunMode(int32_t mode) {
    runMode = mode;
    context.mode = mode;
}

int SetupController::GetText(const EncodedString& key, EncodedString& out) const {
    return script.GetString(key.Ansi(), out) == RESULT_OK ? 1 : 0;
}

int SetupController::GetPackageDir(EncodedString& out) const {
    out.Assign(context.packageDir);
    return 1;
}

const char16_t* SetupController::LogoPath() const {
    return session.LogoPath().empty() ? LOGO_BITMAP_PATH : session.LogoPath().c_str();
}

void SetupController::RequestStop() {
    stopRequested.store(1, std::memory_order_relaxed);
}

void SetupController::ShowNoAdminBox() {
    LogText(u"Administrator rights are missing: nothing is run");
    // A silent run asks nobody: the reason is in the log, the exit code 1603.
    if (IsSilent()) return;
    EncodedString caption;
    caption.AssignWide(u"Tips");
    EncodedString text;
    text.AssignWide(u"The program need administrator privileges for running!");
    script.GetString("ProductName", caption);
    script.GetString("IDS_NEED_ADMIN", text);
    const wchar_t* wideText = reinterpret_cast<const wchar_t*>(text.Wide());
    const wchar_t* wideCaption = reinterpret_cast<const wchar_t*>(caption.Wide());
    if (seams.messageBox) {
        seams.messageBox(nullptr, wideText, wideCaption, MB_ICONERROR);
    } else {
        LoggedMessageBox(nullptr, wideText, wideCaption, MB_ICONERROR);
    }
}

int SetupController::RunFinishList() {
    RunningScope running(runningLists, restartNeeded);
    ActionRunner runner(script, factory, context, stopRequested);
    return runner.RunFinishList(IsSilent() != 0) == RESULT_OK ? 1 : 0;
}

int SetupController::IsAdministrator() {
    return ::IsAdministrator() ? 1 : 0;
}

int SetupController::RelaunchUninstaller() {
    // Without a log of its own (none asked for, or the asked-for one could
    // not be opened) the default log is named after the product: only the
    // script is read for its name, and its directory goes again at once. The
    // copy appends to the same file.
    if (!ProcessLog().Attached()) {
        PrepareSetup(SETUP_PACKAGE_RESOURCE_ID, SETUP_SCRIPT_PATH, 1);
        OpenDefaultLog();
        Cleanup();
    }
    // The launcher uses its package no further (the copy checks its own):
    // a check still under way stops here.
    if (PackageCheckTask* check = PackageCheckTask::Running(SETUP_PACKAGE_RESOURCE_ID)) check->End();
    uint32_t code = EXIT_SETUP_FAILED;
    // The copy shows itself as this process was asked to.
    const CopyDisplay display = !IsSilent() ? CopyDisplay::Wizard
                                : switches.passive ? CopyDisplay::Passive
                                                   : CopyDisplay::Silent;
    const int started = ::RelaunchUninstaller(display, seams.drawNumber, LogFilePath(), code);
    relaunchExitCode = code;
    return started;
}

int SetupController::SelfDelete() {
    return ::SelfDelete();
}

// The controller's singleton, its life and its small accessors.
#include "app/SetupController.h"

#include <new>

#include "actions/ActionFactory.h"
#include "runtime/Runtime.h"

namespace {

// Guards the creation of the controller. Built before the holder below, so
// that it is deleted after the holder has destroyed the controller.
class CreationLock {
public:
    CreationLock() { InitializeCriticalSection(&section_); }
    ~CreationLock() { DeleteCriticalSection(&section_); }
    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// Owns the process's controller and destroys it at process end.
struct ControllerHolder {
    bool owns = false;
    std::atomic<SetupController*> pointer{nullptr};
    ~ControllerHolder() {
        SetupController* controller = pointer.exchange(nullptr);
        if (owns) delete controller;
    }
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

SetupController::SetupController()
    : factory(nullptr),
      mutexHandle(nullptr),
      stopRequested(0),
      runMode(RUN_MODE_UNSET),
      silent(0),
      runningLists(0),
      lastRunResult(RESULT_OK),
      restartNeeded(false) {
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

void SetupController::RequestStop() {
    stopRequested.store(1, std::memory_order_relaxed);
}

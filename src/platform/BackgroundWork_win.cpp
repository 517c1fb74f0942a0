/*
 * Runs the work on a Win32 thread whose handle sits in thread_; Wait blocks on it, closes it and
 * clears thread_.
 */
#include "platform/BackgroundWork.h"

#include <windows.h>

bool BackgroundWork::Start(BackgroundWorkFunction work, void* context) {
    if (thread_) return false;
    work_ = work;
    context_ = context;
    struct Thread {
        // Gets this as its parameter and reads work_ and context_, set before CreateThread.
        static DWORD WINAPI Run(LPVOID parameter) {
            BackgroundWork& self = *static_cast<BackgroundWork*>(parameter);
            self.work_(self.context_);
            return 0;
        }
    };
    // The work needs little stack; reserve no more than that.
    thread_ = CreateThread(nullptr, 256 * 1024, Thread::Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // CreateThread answers null on failure.
    return thread_ != nullptr;
}

void BackgroundWork::Wait() {
    if (!thread_) return;
    WaitForSingleObject(static_cast<HANDLE>(thread_), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread_));
    thread_ = nullptr;
}

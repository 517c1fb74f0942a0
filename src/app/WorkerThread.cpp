#include "app/WorkerThread.h"

#include <process.h>

#include <new>

namespace {

struct StartRecord {
    WorkerProc proc;
    void* parameter;
};

unsigned __stdcall ThreadEntry(void* argument) {
    StartRecord record = *static_cast<StartRecord*>(argument);
    delete static_cast<StartRecord*>(argument);
    return record.proc(record.parameter);
}

}  // namespace

UniqueResource<handle_traits::Kernel> StartWorkerThread(WorkerProc proc, void* parameter) {
    StartRecord* record = new (std::nothrow) StartRecord{proc, parameter};
    if (record == nullptr) return UniqueResource<handle_traits::Kernel>();
    // _beginthreadex sets up the C runtime for the thread, which CreateThread
    // would not do with every runtime.
    uintptr_t thread = _beginthreadex(nullptr, 0, ThreadEntry, record, 0, nullptr);
    if (thread == 0) {
        delete record;
        return UniqueResource<handle_traits::Kernel>();
    }
    return UniqueResource<handle_traits::Kernel>(reinterpret_cast<HANDLE>(thread));
}

void WaitForWorker(HANDLE thread) {
    if (thread == nullptr) return;
    for (;;) {
        DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (wait != WAIT_OBJECT_0 + 1) return;  // ended, or the wait itself failed
        // Peeking delivers the pending sent messages; nothing posted is removed.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

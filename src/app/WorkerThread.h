#pragma once
// Starting a worker thread beside a window's thread, and waiting for it
// without blocking the window: messages that other threads send to the
// window's thread meanwhile (a broadcast that an action's system call
// makes, say) are still delivered.
#include <windows.h>

#include "sysutil/Handles.h"

using WorkerProc = unsigned (*)(void* parameter);

// Starts `proc(parameter)` on a new thread at normal priority with the
// default stack. Returns the thread's handle, empty when it could not start.
UniqueResource<handle_traits::Kernel> StartWorkerThread(WorkerProc proc, void* parameter);

// Waits until `thread` has ended, delivering messages that other threads
// send to this thread's windows meanwhile. Does nothing for no handle.
void WaitForWorker(HANDLE thread);

/*
 * Runs count calls on the calling thread and up to seven helpers made with CreateThread. All of
 * them share one WorkQueue on the caller's stack and take indexes from its interlocked counter
 * until it reaches count or stop is set.
 */
#include "platform/ParallelWork.h"

#include <windows.h>

namespace {

struct WorkQueue {
    size_t count;
    ParallelWorkFunction work;
    void* context;
    const std::atomic<bool>* stop;
    volatile LONG next;  // the index the next free thread takes
};

void Drain(WorkQueue& queue) {
    for (;;) {
        // InterlockedIncrement returns the new value, so subtracting one hands out 0, 1, 2 in
        // turn.
        const size_t index = static_cast<size_t>(InterlockedIncrement(&queue.next) - 1);
        if (index >= queue.count || (queue.stop && *queue.stop)) return;
        queue.work(queue.context, index);
    }
}

DWORD WINAPI WorkerThread(LPVOID parameter) {
    Drain(*static_cast<WorkQueue*>(parameter));
    return 0;
}

size_t ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // A report of zero processors still counts the calling thread.
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace

void RunParallelWork(size_t count, ParallelWorkFunction work, void* context, const std::atomic<bool>* stop) {
    if (count == 0) return;
    // Indexes are taken with a 32-bit counter.
    if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
    WorkQueue queue = {count, work, context, stop, 0};
    size_t threads = ProcessorCount();
    if (threads > PARALLEL_WORK_MAX_THREADS) threads = PARALLEL_WORK_MAX_THREADS;
    if (threads > count) threads = count;

    HANDLE helpers[PARALLEL_WORK_MAX_THREADS - 1];
    DWORD started = 0;
    for (size_t i = 1; i < threads; ++i) {
        // The work needs little stack; reserve no more than that.
        HANDLE thread = CreateThread(nullptr, 256 * 1024, WorkerThread, &queue, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                     nullptr);
        if (!thread) break;
        helpers[started++] = thread;
    }
    Drain(queue);
    // The wait has to finish before returning, as the helpers use queue on this stack.
    if (started > 0) WaitForMultipleObjects(started, helpers, TRUE, INFINITE);
    for (DWORD i = 0; i < started; ++i) CloseHandle(helpers[i]);
}

/*
 * Hands out indexes from one atomic counter to the calling thread and up to seven helper
 * std::threads; each loops until the counter passes count or stop is set.
 */
#include "platform/ParallelWork.h"

#include <atomic>
#include <system_error>
#include <thread>

void RunParallelWork(size_t count, ParallelWorkFunction work, void* context, const std::atomic<bool>* stop) {
    if (count == 0) return;
    std::atomic<size_t> next{0};
    auto drain = [&] {
        for (size_t index; (index = next.fetch_add(1)) < count && !(stop && *stop);) work(context, index);
    };
    size_t threads = std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    if (threads > PARALLEL_WORK_MAX_THREADS) threads = PARALLEL_WORK_MAX_THREADS;
    // Example: count 3 on 8 processors gives 3 threads, that is two helpers plus the caller.
    if (threads > count) threads = count;

    std::thread helpers[PARALLEL_WORK_MAX_THREADS - 1];
    size_t started = 0;
    for (size_t i = 1; i < threads; ++i) {
        try {
            helpers[started] = std::thread(drain);
            ++started;
        } catch (const std::system_error&) {
            break;
        }
    }
    drain();
    // Every helper is joined before returning, because drain refers to this frame's locals by
    // reference.
    for (size_t i = 0; i < started; ++i) helpers[i].join();
}

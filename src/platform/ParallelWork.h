#pragma once
// Independent pieces of work spread over the machine's processors: the
// installer's check of a large package hashes its pieces side by side.
#include <atomic>
#include <cstddef>

using ParallelWorkFunction = void (*)(void* context, size_t index);

// Calls work(context, i) once for every i below `count`, on the calling
// thread and on up to one more thread per further processor (at most
// PARALLEL_WORK_MAX_THREADS in all), and returns when every call has
// returned. A thread that cannot be started leaves its share to the others:
// the work is done in any case. Calls run in no particular order. Once
// `*stop` (if given) is true no further call begins.
constexpr size_t PARALLEL_WORK_MAX_THREADS = 8;
void RunParallelWork(size_t count, ParallelWorkFunction work, void* context,
                     const std::atomic<bool>* stop = nullptr);

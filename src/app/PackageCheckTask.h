#pragma once
// The check of the program's own package, begun on threads of its own as
// the process starts, so that it runs while the program sets itself up
// (runtime, log, command line, window). The first use of the package joins
// the hashing of what is left, then takes the outcome; nothing of the
// package is used before it. The entry function starts one and ends it,
// on every path, before the process ends.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "package/PackageCheck.h"
#include "platform/BackgroundWork.h"
#include "platform/ParallelWork.h"

class PackageCheckTask {
public:
    PackageCheckTask() = default;
    ~PackageCheckTask();
    PackageCheckTask(const PackageCheckTask&) = delete;
    PackageCheckTask& operator=(const PackageCheckTask&) = delete;

    // Maps the package resource `packageName` and its record and begins
    // their check on a thread for each of the machine's processors (up to
    // PARALLEL_WORK_MAX_THREADS - 1), beside the program's own start-up.
    // Without a package nothing begins: its user then checks for itself. Otherwise
    // the task becomes the process's (Running()), even where no thread
    // could be started: its user then hashes everything.
    void Start(uint16_t packageName);
    // Stops the check where it is (a run that will not use its package
    // need not hash it), waits for its threads and stops being the
    // process's task. Outcome is not to be asked afterwards.
    void End();

    // The task the process started for `packageName`, or null.
    static PackageCheckTask* Running(uint16_t packageName);

    // The outcome: the calling thread hashes what nobody has taken yet and
    // waits for the pieces being hashed. `data`/`size` are the package's
    // bytes as mapped, `record`/`recordSize` its record (null: none);
    // `checkMs` is the time from the start until the last piece was
    // hashed, `waitedMs` how long this call took (the first call; 0 after).
    PackageCheck Outcome(const uint8_t*& data, size_t& size, const uint8_t*& record, size_t& recordSize,
                         PackageInfo& info, unsigned long& checkMs, unsigned long& waitedMs);

private:
    static void Hash(void* task);
    void HashAndNote();
    void WaitForThreads();

    uint16_t packageName_ = 0;
    bool started_ = false;
    BackgroundWork threads_[PARALLEL_WORK_MAX_THREADS - 1];
    DWORD threadCount_ = 0;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    const uint8_t* record_ = nullptr;
    size_t recordSize_ = 0;
    PackageChecker checker_;
    DWORD startTick_ = 0;
    // When a thread that hashed a piece last ran out of them; written by
    // every hashing thread.
    std::atomic<DWORD> hashedTick_{0};
    std::atomic<bool> stop_{false};
    // Set by the first Outcome.
    bool finished_ = false;
    PackageCheck check_ = PackageCheck::HashFailed;
    unsigned long checkMs_ = 0;
};

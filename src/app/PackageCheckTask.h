#pragma once
// The check of the program's own package, begun on a thread of its own as
// the process starts, so that it runs while the program sets itself up
// (runtime, log, command line, window). The first use of the package waits
// for its outcome; nothing of the package is used before it. The entry
// function starts one and ends it, on every path, before the process ends.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "package/PackageCheck.h"

class PackageCheckTask {
public:
    PackageCheckTask() = default;
    ~PackageCheckTask();
    PackageCheckTask(const PackageCheckTask&) = delete;
    PackageCheckTask& operator=(const PackageCheckTask&) = delete;

    // Maps the package resource `packageName` and its record and begins
    // their check. Without a package, or without a thread, nothing begins:
    // its user then checks for itself. The task becomes the process's
    // (Running()).
    void Start(uint16_t packageName);
    // Stops the check where it is (a run that will not use its package
    // need not hash it), waits for its thread and stops being the
    // process's task. Outcome is not to be asked afterwards.
    void End();

    // The task the process started for `packageName`, or null.
    static PackageCheckTask* Running(uint16_t packageName);

    // Waits for the outcome. `data`/`size` are the package's bytes as
    // mapped, `record`/`recordSize` its record (null: none); `checkMs` is
    // what the check took, `waitedMs` how long this call waited for it.
    PackageCheck Outcome(const uint8_t*& data, size_t& size, const uint8_t*& record, size_t& recordSize,
                         PackageInfo& info, unsigned long& checkMs, unsigned long& waitedMs);

private:
    static DWORD WINAPI Check(LPVOID task);

    uint16_t packageName_ = 0;
    HANDLE thread_ = nullptr;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    const uint8_t* record_ = nullptr;
    size_t recordSize_ = 0;
    // Written by the checking thread only, read after it ended.
    PackageCheck check_ = PackageCheck::HashFailed;
    PackageInfo info_;
    unsigned long checkMs_ = 0;
    std::atomic<bool> stop_{false};
};

#pragma once
// RunningScope: counts a run of an action list as in progress for as long
// as it lives, and notes whether the run left file operations for the next
// restart.
#include <atomic>
#include <cstdint>

#include "app/PendingRestart.h"

// Counts a run as in progress for as long as it lives.
// Also notes whether the run left file operations for the next restart.
class RunningScope {
public:
    RunningScope(std::atomic<int32_t>& counter, std::atomic<bool>& restartNeeded)
        : counter_(counter), restartNeeded_(restartNeeded), pendingBefore_(0) {
        ++counter_;
        pendingBefore_ = PendingRestartOperationsSize();
    }
    ~RunningScope() {
        if (PendingRestartOperationsSize() > pendingBefore_) restartNeeded_ = true;
        --counter_;
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    std::atomic<int32_t>& counter_;
    std::atomic<bool>& restartNeeded_;
    uint32_t pendingBefore_;
};

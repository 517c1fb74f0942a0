#include "app/PackageCheckTask.h"

#include "package/PackageResource.h"

namespace {

PackageCheckTask* g_running = nullptr;

DWORD HashingThreads(size_t pieces) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // One on every processor: the start-up waits on the system much of the
    // time, and what its processors leave idle then is hashed. Keeping one
    // for the start-up left more to hash once the package was needed.
    DWORD threads = system.dwNumberOfProcessors != 0 ? system.dwNumberOfProcessors : 1;
    if (threads > PARALLEL_WORK_MAX_THREADS - 1) threads = PARALLEL_WORK_MAX_THREADS - 1;
    if (threads > pieces) threads = static_cast<DWORD>(pieces);
    return threads;
}

}  // namespace

PackageCheckTask::~PackageCheckTask() { End(); }

void PackageCheckTask::HashAndNote() {
    if (checker_.HashPieces(&stop_) == 0) return;
    // The latest tick of any thread that hashed a piece and ran out of them.
    const DWORD now = GetTickCount();
    DWORD seen = hashedTick_.load();
    while (static_cast<LONG>(now - seen) > 0 && !hashedTick_.compare_exchange_weak(seen, now)) {
    }
}

void PackageCheckTask::Hash(void* task) { static_cast<PackageCheckTask*>(task)->HashAndNote(); }

void PackageCheckTask::Start(uint16_t packageName) {
    if (started_ || g_running != nullptr) return;
    if (!MapPackageWithRecord(packageName, data_, size_, record_, recordSize_)) return;
    startTick_ = GetTickCount();
    hashedTick_ = startTick_;
    if (checker_.Begin(data_, size_, record_, recordSize_)) {
        const DWORD wanted = HashingThreads(checker_.Pieces());
        while (threadCount_ < wanted && threads_[threadCount_].Start(Hash, this)) ++threadCount_;
    }
    started_ = true;
    packageName_ = packageName;
    g_running = this;
}

void PackageCheckTask::WaitForThreads() {
    for (DWORD i = 0; i < threadCount_; ++i) threads_[i].Wait();
    threadCount_ = 0;
}

void PackageCheckTask::End() {
    if (g_running == this) g_running = nullptr;
    // A check nobody asked for stops after the pieces being hashed.
    stop_ = true;
    WaitForThreads();
}

PackageCheckTask* PackageCheckTask::Running(uint16_t packageName) {
    return g_running != nullptr && g_running->packageName_ == packageName ? g_running : nullptr;
}

PackageCheck PackageCheckTask::Outcome(const uint8_t*& data, size_t& size, const uint8_t*& record,
                                       size_t& recordSize, PackageInfo& info, unsigned long& checkMs,
                                       unsigned long& waitedMs) {
    const DWORD asked = GetTickCount();
    if (!finished_) {
        if (checker_.Pieces() > 0) {
            // Rather than wait idle, this thread hashes along.
            HashAndNote();
            WaitForThreads();
            checkMs_ = hashedTick_ - startTick_;
        }
        check_ = checker_.Finish();
        finished_ = true;
    }
    waitedMs = GetTickCount() - asked;
    data = data_;
    size = size_;
    record = record_;
    recordSize = recordSize_;
    info = checker_.Info();
    checkMs = checkMs_;
    return check_;
}

#include "app/PackageCheckTask.h"

#include "package/PackageResource.h"

namespace {

PackageCheckTask* g_running = nullptr;

}  // namespace

PackageCheckTask::~PackageCheckTask() { End(); }

DWORD WINAPI PackageCheckTask::Check(LPVOID parameter) {
    PackageCheckTask& task = *static_cast<PackageCheckTask*>(parameter);
    const DWORD started = GetTickCount();
    task.check_ = CheckPackage(task.data_, task.size_, task.record_, task.recordSize_, task.info_, &task.stop_);
    task.checkMs_ = GetTickCount() - started;
    return 0;
}

void PackageCheckTask::Start(uint16_t packageName) {
    if (thread_ != nullptr || g_running != nullptr) return;
    if (!MapPackageWithRecord(packageName, data_, size_, record_, recordSize_)) return;
    thread_ = CreateThread(nullptr, 256 * 1024, Check, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread_ == nullptr) return;
    packageName_ = packageName;
    g_running = this;
}

void PackageCheckTask::End() {
    if (g_running == this) g_running = nullptr;
    if (thread_ == nullptr) return;
    // A check nobody waited for stops after the pieces it is hashing.
    stop_ = true;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

PackageCheckTask* PackageCheckTask::Running(uint16_t packageName) {
    return g_running != nullptr && g_running->packageName_ == packageName ? g_running : nullptr;
}

PackageCheck PackageCheckTask::Outcome(const uint8_t*& data, size_t& size, const uint8_t*& record,
                                       size_t& recordSize, PackageInfo& info, unsigned long& checkMs,
                                       unsigned long& waitedMs) {
    const DWORD started = GetTickCount();
    if (thread_ != nullptr) WaitForSingleObject(thread_, INFINITE);
    waitedMs = GetTickCount() - started;
    data = data_;
    size = size_;
    record = record_;
    recordSize = recordSize_;
    info = info_;
    checkMs = checkMs_;
    return check_;
}

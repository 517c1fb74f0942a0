/*
 * Runs the work on a heap-allocated std::thread held in thread_; Wait joins and frees it, letting
 * Start run again.
 */
#include "platform/BackgroundWork.h"

#include <system_error>
#include <thread>

bool BackgroundWork::Start(BackgroundWorkFunction work, void* context) {
    if (thread_) return false;
    work_ = work;
    context_ = context;
    try {
        thread_ = new std::thread([this] { work_(context_); });
    } catch (const std::system_error&) {
        // thread_ stays null here, so Wait returns at once.
        return false;
    }
    return true;
}

void BackgroundWork::Wait() {
    if (!thread_) return;
    std::thread* thread = static_cast<std::thread*>(thread_);
    thread->join();
    delete thread;
    thread_ = nullptr;
}

#pragma once
// Lock: a mutual-exclusion lock for data that the UI thread and the worker
// share. On Windows a slim reader/writer lock taken exclusively (Lock_win.cpp):
// std::mutex there is winpthreads' mutex, and its failure path brings the
// C++ runtime's system_error with its strings into the installer stub.
// Natively std::mutex (Lock_posix.cpp). Not recursive, like std::mutex.
#ifndef _WIN32
#include <mutex>
#endif

class Lock {
public:
    constexpr Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Enter();
    void Leave();

private:
#ifdef _WIN32
    void* state_ = nullptr;  // an SRWLOCK: one pointer, null while free
#else
    std::mutex mutex_;
#endif
};

// Holds a Lock for its own lifetime.
class LockHolder {
public:
    explicit LockHolder(Lock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockHolder() { lock_.Leave(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    Lock& lock_;
};

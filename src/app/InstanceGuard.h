#pragma once
// The single-instance mutex of a product: its presence tells a second start
// of the installer that one is running. Nobody owns or waits on the mutex
// itself; holding a handle to it is what counts, so it goes when its last
// handle is closed (by the owner, or by the system at the end of the
// process).
//
// Other accounts must see it (a second installer started by another user
// or by a service), so its DACL lets everyone and every authenticated user
// open it for SYNCHRONIZE; only the creating account, the administrators
// and the system may do more with it (own it, change its rights). The
// handle is not inherited by the programs the installer starts.
#include <windows.h>

class InstanceGuard {
public:
    InstanceGuard() = default;
    ~InstanceGuard() { Release(); }
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Creates the mutex `name` (a full kernel-object name) unless it exists
    // already. True when this guard now holds it (a mutex held before is
    // let go); false, with the guard unchanged, when it exists (another
    // instance holds it, also one this process may not open) or cannot be
    // created.
    bool Acquire(const char* name);
    // Closes the held mutex, if any. Safe to call again.
    void Release();

    HANDLE Handle() const { return mutex_; }
    bool Held() const { return mutex_ != nullptr; }

private:
    HANDLE mutex_ = nullptr;
};

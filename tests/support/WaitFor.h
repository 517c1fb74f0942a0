#pragma once
// Polls until a condition holds, for Windows tests that wait on another
// thread or process.
#include <windows.h>

// Waits until `condition()` holds, at most `ms`; false when it never did.
template <typename Condition>
bool WaitFor(Condition condition, DWORD ms) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(50);
    }
    return true;
}

#pragma once
// Polls until a condition holds, for Windows tests that wait on another
// thread or process.
#include <windows.h>

#include <cstdlib>

// `ms` stretched by the time factor of the stage the tests run in
// (ZS_TIMEOUT_SCALE: several times slower on an emulated CPU), for limits
// of waits on another process. Such a wait ends as soon as what it waits
// for has happened, so only a failing test pays the whole limit.
inline DWORD ScaledWait(DWORD ms) {
    char text[16] = {};
    const DWORD length = GetEnvironmentVariableA("ZS_TIMEOUT_SCALE", text, sizeof text);
    const int factor = (length > 0 && length < sizeof text) ? std::atoi(text) : 1;
    return factor > 1 ? ms * static_cast<DWORD>(factor) : ms;
}

// How long a process that was ended from outside may take to be gone.
inline DWORD EndedProcessWait() { return ScaledWait(30000); }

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

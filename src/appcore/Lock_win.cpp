/*
 * The SRWLOCK lives in state_, whose null start is its free state; always taken exclusively.
 */
#include "appcore/Lock.h"

#include <windows.h>

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

void Lock::Enter() {
    AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_));
}

void Lock::Leave() {
    ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_));
}

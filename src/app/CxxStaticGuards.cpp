// The guards of function-local statics for the installer stub: the first
// thread that reaches such a static constructs it while the others that
// reach it wait. The C++ runtime's own guards wait through the POSIX
// threads library, which nothing else in the stub needs; these wait on a
// Windows critical section and condition variable.
//
// A guard is the 64-bit object the compiler places beside the static. Its
// first byte says the static is constructed (the compiler's inline test
// reads that byte and calls in here only while it is 0); the second byte
// says a construction is under way. The lock is held only to read and set
// those bytes, never while a constructor runs, so a constructor may reach
// other statics.
#include <windows.h>

#include <cstdint>

namespace {

INIT_ONCE g_lockOnce = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION g_lock;
CONDITION_VARIABLE g_changed = CONDITION_VARIABLE_INIT;

BOOL CALLBACK InitializeLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&g_lock);
    return TRUE;
}

void EnterLock() {
    InitOnceExecuteOnce(&g_lockOnce, InitializeLock, nullptr, nullptr);
    EnterCriticalSection(&g_lock);
}

volatile uint8_t* Bytes(uint64_t* guard) { return reinterpret_cast<volatile uint8_t*>(guard); }

}  // namespace

// 1: the caller constructs the static and then calls __cxa_guard_release
// (or __cxa_guard_abort); 0: it is constructed.
extern "C" int __cxa_guard_acquire(uint64_t* guard) {
    volatile uint8_t* bytes = Bytes(guard);
    if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE)) return 0;
    EnterLock();
    int construct = 0;
    for (;;) {
        if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE)) break;
        if (!bytes[1]) {
            bytes[1] = 1;
            construct = 1;
            break;
        }
        SleepConditionVariableCS(&g_changed, &g_lock, INFINITE);
    }
    LeaveCriticalSection(&g_lock);
    return construct;
}

extern "C" void __cxa_guard_release(uint64_t* guard) {
    volatile uint8_t* bytes = Bytes(guard);
    EnterLock();
    bytes[1] = 0;
    __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
    LeaveCriticalSection(&g_lock);
    WakeAllConditionVariable(&g_changed);
}

// The construction failed: the next thread that reaches the static tries.
extern "C" void __cxa_guard_abort(uint64_t* guard) {
    volatile uint8_t* bytes = Bytes(guard);
    EnterLock();
    bytes[1] = 0;
    LeaveCriticalSection(&g_lock);
    WakeAllConditionVariable(&g_changed);
}

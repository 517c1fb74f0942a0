#include "runtime/Runtime.h"

#include "runtime/CryptoContext.h"
#include "runtime/Namespace.h"

HANDLE CryptoLock = nullptr;

namespace {

// 0 or 1; used on the UI thread only, before and after the dialog.
int32_t g_started = 0;

// The arithmetic works on numbers of up to 4096 bits (512 digits in base
// 256) and reads and writes them as hexadecimal text.
constexpr uint32_t kArithmeticDigits = 512;
constexpr uint32_t kArithmeticBase = 256;
constexpr uint32_t kArithmeticIoBase = 16;

}  // namespace

ResultCode RuntimeStartup() {
    if (g_started == 1) return RESULT_OK;
    ArithmeticInstance* arithmetic = CreateArithmeticInstance(kArithmeticDigits, kArithmeticBase);
    if (arithmetic != nullptr) arithmetic->SetIoBase(kArithmeticIoBase);
    // Without the lock or the namespace the program still runs.
    CryptoLock = CreateMutexW(nullptr, FALSE, nullptr);
    EnsureNamespace(nullptr);
    g_started = 1;
    return RESULT_OK;
}

ResultCode RuntimeShutdown() {
    if (g_started == 0) return RESULT_OK;
    ReleaseArithmeticInstance();
    ReleaseCurveParameters();
    CloseNamespace();
    if (CryptoLock != nullptr) {
        CloseHandle(CryptoLock);
        CryptoLock = nullptr;
    }
    g_started = 0;
    return RESULT_OK;
}

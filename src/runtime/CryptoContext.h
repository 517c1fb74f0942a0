#pragma once
// The parts of the cryptography library that the runtime's start-up and
// shutdown drive: its one multi-precision arithmetic instance and its cache
// of elliptic-curve parameters. Both are process-wide; every use goes
// through `CryptoLock` (Runtime.h).
#include <cstdint>
#include <memory>
#include <vector>

// Parameters of the arithmetic: numbers of up to `Digits()` digits in base
// `Base()`, read from and written as text in base `IoBase()`.
class ArithmeticInstance {
public:
    ArithmeticInstance(uint32_t digits, uint32_t base) : digits_(digits), base_(base) {}
    uint32_t Digits() const { return digits_; }
    uint32_t Base() const { return base_; }
    uint32_t IoBase() const { return ioBase_; }
    void SetIoBase(uint32_t ioBase) { ioBase_ = ioBase; }

private:
    uint32_t digits_;
    uint32_t base_;
    uint32_t ioBase_ = 10;
};

// Creates the process's arithmetic instance, replacing an earlier one.
// Returns null when memory runs out.
ArithmeticInstance* CreateArithmeticInstance(uint32_t digits, uint32_t base);

// The current instance, or null when none exists.
ArithmeticInstance* CurrentArithmeticInstance();

// Frees the instance; harmless when none exists.
void ReleaseArithmeticInstance();

// Domain parameters of one elliptic curve, big-endian numbers.
struct CurveParameters {
    std::vector<uint8_t> p, a, b, gx, gy, n;
};

// Keeps `parameters` as the cached curve (replacing an earlier one).
void CacheCurveParameters(std::unique_ptr<CurveParameters> parameters);

// The cached curve, or null.
const CurveParameters* CachedCurveParameters();

// Frees the cached curve; harmless when nothing is cached.
void ReleaseCurveParameters();

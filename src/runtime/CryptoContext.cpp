/*
 * Keeps the process's one arithmetic instance and one cached curve in owning pointers. Creating or
 * caching frees the earlier object, and releasing empties the pointer.
 */
#include "runtime/CryptoContext.h"

#include <new>

namespace {

std::unique_ptr<ArithmeticInstance> g_arithmetic;
std::unique_ptr<CurveParameters> g_curve;

}  // namespace

ArithmeticInstance* CreateArithmeticInstance(uint32_t digits, uint32_t base) {
    // A failed allocation resets to null, so the earlier instance is freed even when no new one is
    // made.
    g_arithmetic.reset(new (std::nothrow) ArithmeticInstance(digits, base));
    return g_arithmetic.get();
}

ArithmeticInstance* CurrentArithmeticInstance() { return g_arithmetic.get(); }

void ReleaseArithmeticInstance() { g_arithmetic.reset(); }

void CacheCurveParameters(std::unique_ptr<CurveParameters> parameters) {
    g_curve = std::move(parameters);
}

const CurveParameters* CachedCurveParameters() { return g_curve.get(); }

void ReleaseCurveParameters() { g_curve.reset(); }

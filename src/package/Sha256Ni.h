#pragma once
// SHA-256 on the processor's own SHA instructions (SHA-NI, on x86 since
// Goldmont and Zen): several times as fast as a hash in plain code, such as
// the one Wine's CNG has. Used where the processor has them; everything
// else goes to the system's implementation (Sha256.h).
#include <cstddef>
#include <cstdint>

class Sha256Ni {
public:
    // Whether this processor has the SHA, SSSE3 and SSE4.1 instructions the
    // hash uses. Always false where the build is not for x86.
    static bool Available();

    Sha256Ni();
    // Only where Available() said yes.
    void Update(const void* data, size_t size);
    // The digest of everything added; the object is then as new.
    void Finish(uint8_t (&digest)[32]);
    // The digests of two messages of the same size, hashed side by side:
    // faster than one after the other. Only where Available() said yes.
    static void HashPair(const void* a, const void* b, size_t size, uint8_t (&digestA)[32],
                         uint8_t (&digestB)[32]);

private:
    void Reset();

    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_;
    uint64_t total_;
};

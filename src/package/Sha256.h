#pragma once
// SHA-256: on the processor's SHA instructions where it has them
// (Sha256Ni.h), else through the system's own implementation: CNG
// (bcrypt.dll, loaded from the system directory) on Windows, Nettle natively.
#include <cstddef>
#include <cstdint>

constexpr size_t SHA256_DIGEST_SIZE = 32;

enum class Sha256Source {
    Fastest,  // the processor's instructions where it has them, else the system's
    System,   // the system's implementation in any case
};

class Sha256 {
public:
    explicit Sha256(Sha256Source source = Sha256Source::Fastest);
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Adds bytes to the digest; false when the system's hash failed (or
    // could not be had), after which Finish fails too.
    bool Update(const void* data, size_t size);
    // The digest of everything added. False on any earlier failure. The
    // object takes no more bytes afterwards.
    bool Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]);

private:
    struct State;
    State* state_;
    bool ok_;
};

// The digest of `size` bytes at `data`.
bool ComputeSha256(const void* data, size_t size, uint8_t (&digest)[SHA256_DIGEST_SIZE],
                   Sha256Source source = Sha256Source::Fastest);

// SHA-256 on the build machine: the processor's SHA instructions where it
// has them, else Nettle's.
#include "package/Sha256.h"

#include <new>

#include <nettle/sha2.h>

#include "package/Sha256Ni.h"

// Holds both backends; onProcessor, fixed by the constructor, decides which one every later call
// uses.
struct Sha256::State {
    bool onProcessor = false;
    Sha256Ni processor;
    sha256_ctx context;
};

// With nothrow new, a State that cannot be allocated leaves ok_ false, and Update and Finish then
// only fail.
Sha256::Sha256(Sha256Source source) : state_(new (std::nothrow) State), ok_(state_ != nullptr) {
    if (!ok_) return;
    // Sha256Source::System, or a processor without the instructions, selects Nettle.
    state_->onProcessor = source == Sha256Source::Fastest && Sha256Ni::Available();
    sha256_init(&state_->context);
}

Sha256::~Sha256() { delete state_; }

bool Sha256::Update(const void* data, size_t size) {
    if (!ok_) return false;
    if (state_->onProcessor)
        state_->processor.Update(data, size);
    else if (size > 0)
        sha256_update(&state_->context, size, static_cast<const uint8_t*>(data));
    return true;
}

bool Sha256::Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]) {
    if (!ok_) return false;
    if (state_->onProcessor)
        state_->processor.Finish(digest);
    else
        sha256_digest(&state_->context, SHA256_DIGEST_SIZE, digest);
    // Cleared after the digest, so a second Finish or a later Update fails.
    ok_ = false;
    return true;
}

bool ComputeSha256(const void* data, size_t size, uint8_t (&digest)[SHA256_DIGEST_SIZE], Sha256Source source) {
    Sha256 hash(source);
    return hash.Update(data, size) && hash.Finish(digest);
}

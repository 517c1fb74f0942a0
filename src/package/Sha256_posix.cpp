// SHA-256 on the build machine: Nettle's.
#include "package/Sha256.h"

#include <new>

#include <nettle/sha2.h>

struct Sha256::State {
    sha256_ctx context;
};

Sha256::Sha256() : state_(new (std::nothrow) State), ok_(state_ != nullptr) {
    if (ok_) sha256_init(&state_->context);
}

Sha256::~Sha256() { delete state_; }

bool Sha256::Update(const void* data, size_t size) {
    if (!ok_) return false;
    if (size > 0) sha256_update(&state_->context, size, static_cast<const uint8_t*>(data));
    return true;
}

bool Sha256::Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]) {
    if (!ok_) return false;
    sha256_digest(&state_->context, SHA256_DIGEST_SIZE, digest);
    ok_ = false;
    return true;
}

bool ComputeSha256(const void* data, size_t size, uint8_t (&digest)[SHA256_DIGEST_SIZE]) {
    Sha256 hash;
    return hash.Update(data, size) && hash.Finish(digest);
}

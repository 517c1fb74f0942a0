// SHA-256 on Windows: the processor's SHA instructions where it has them,
// else CNG's, from bcrypt.dll in the system directory (the executable
// imports no DLL that the system might take from elsewhere). Wine's CNG
// hashes in plain code, at a fraction of the instructions' speed.
#include "package/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <new>

#include "package/Sha256Ni.h"
#include "platform/SystemLibrary.h"

namespace {

// The CNG entry points, looked up by name in bcrypt.dll at run time.
struct CngFunctions {
    decltype(&BCryptOpenAlgorithmProvider) open = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) close = nullptr;
    decltype(&BCryptCreateHash) create = nullptr;
    decltype(&BCryptHashData) hashData = nullptr;
    decltype(&BCryptFinishHash) finish = nullptr;
    decltype(&BCryptDestroyHash) destroy = nullptr;
};

bool LoadCng(CngFunctions& f) {
    const wchar_t* dll = L"bcrypt.dll";
    f.open = SystemFunction<decltype(&BCryptOpenAlgorithmProvider)>(dll, "BCryptOpenAlgorithmProvider");
    f.close = SystemFunction<decltype(&BCryptCloseAlgorithmProvider)>(dll, "BCryptCloseAlgorithmProvider");
    f.create = SystemFunction<decltype(&BCryptCreateHash)>(dll, "BCryptCreateHash");
    f.hashData = SystemFunction<decltype(&BCryptHashData)>(dll, "BCryptHashData");
    f.finish = SystemFunction<decltype(&BCryptFinishHash)>(dll, "BCryptFinishHash");
    f.destroy = SystemFunction<decltype(&BCryptDestroyHash)>(dll, "BCryptDestroyHash");
    // All six are needed; if any one is missing, the constructor leaves ok_ false.
    return f.open && f.close && f.create && f.hashData && f.finish && f.destroy;
}

// NTSTATUS success and informational codes are nonnegative; warnings and errors are negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::State {
    bool onProcessor = false;
    Sha256Ni processor;
    CngFunctions cng;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

// ok_ starts false and is set only at the end of a path that succeeded, so any failure below makes
// Update and Finish fail.
Sha256::Sha256(Sha256Source source) : state_(new (std::nothrow) State), ok_(false) {
    if (!state_) return;
    // The processor path needs no CNG, so LoadCng is not called then.
    if (source == Sha256Source::Fastest && Sha256Ni::Available()) {
        state_->onProcessor = true;
        ok_ = true;
        return;
    }
    if (!LoadCng(state_->cng)) return;
    if (!Succeeded(state_->cng.open(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        // Cleared so the destructor does not close a handle that was never opened.
        state_->algorithm = nullptr;
        return;
    }
    // A hash object the provider allocates itself (Windows 7 and later).
    if (!Succeeded(state_->cng.create(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        state_->hash = nullptr;
        return;
    }
    ok_ = true;
}

Sha256::~Sha256() {
    if (!state_) return;
    // The hash is destroyed before the provider it was created from is closed.
    if (state_->hash) state_->cng.destroy(state_->hash);
    if (state_->algorithm) state_->cng.close(state_->algorithm, 0);
    delete state_;
}

bool Sha256::Update(const void* data, size_t size) {
    if (!ok_) return false;
    if (state_->onProcessor) {
        state_->processor.Update(data, size);
        return true;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // In pieces a ULONG holds.
    constexpr size_t kPiece = 1u << 30;
    while (size > 0) {
        const ULONG piece = static_cast<ULONG>(size < kPiece ? size : kPiece);
        // BCryptHashData takes a non-const pointer to its input.
        if (!Succeeded(state_->cng.hashData(state_->hash, const_cast<PUCHAR>(bytes), piece, 0))) {
            // A failed piece ends the object: Finish fails from then on.
            ok_ = false;
            return false;
        }
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool Sha256::Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]) {
    if (!ok_) return false;
    // Cleared first, so even a failed BCryptFinishHash leaves the object taking no more bytes.
    ok_ = false;
    if (state_->onProcessor) {
        state_->processor.Finish(digest);
        return true;
    }
    return Succeeded(state_->cng.finish(state_->hash, digest, SHA256_DIGEST_SIZE, 0));
}

bool ComputeSha256(const void* data, size_t size, uint8_t (&digest)[SHA256_DIGEST_SIZE], Sha256Source source) {
    Sha256 hash(source);
    return hash.Update(data, size) && hash.Finish(digest);
}

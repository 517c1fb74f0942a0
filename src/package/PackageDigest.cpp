#include "package/PackageDigest.h"

#include <new>

#include "platform/ParallelWork.h"

PackageDigest::PackageDigest() = default;
PackageDigest::~PackageDigest() = default;

bool PackageDigest::ClosePiece() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    const bool closed = piece_->Finish(digest) && whole_.Update(digest, sizeof digest);
    piece_.reset();
    pieceBytes_ = 0;
    return closed;
}

bool PackageDigest::Update(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (ok_ && size > 0) {
        if (!piece_) {
            piece_.reset(new (std::nothrow) Sha256());
            if (!piece_) {
                ok_ = false;
                break;
            }
        }
        const size_t room = PACKAGE_DIGEST_PIECE - pieceBytes_;
        const size_t take = size < room ? size : room;
        if (!piece_->Update(bytes, take)) {
            ok_ = false;
            break;
        }
        pieceBytes_ += take;
        bytes += take;
        size -= take;
        if (pieceBytes_ == PACKAGE_DIGEST_PIECE && !ClosePiece()) ok_ = false;
    }
    return ok_;
}

bool PackageDigest::Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]) {
    if (ok_ && piece_ && !ClosePiece()) ok_ = false;
    const bool finished = ok_ && whole_.Finish(digest);
    ok_ = false;
    return finished;
}

namespace {

struct PieceWork {
    const uint8_t* data;
    size_t size;
    uint8_t* digests;  // SHA256_DIGEST_SIZE bytes a piece
    bool* hashed;      // a flag a piece: each thread writes only its own
};

void HashPiece(void* context, size_t index) {
    PieceWork& work = *static_cast<PieceWork*>(context);
    const size_t offset = index * PACKAGE_DIGEST_PIECE;
    const size_t rest = work.size - offset;
    uint8_t(&digest)[SHA256_DIGEST_SIZE] =
        *reinterpret_cast<uint8_t(*)[SHA256_DIGEST_SIZE]>(work.digests + index * SHA256_DIGEST_SIZE);
    work.hashed[index] =
        ComputeSha256(work.data + offset, rest < PACKAGE_DIGEST_PIECE ? rest : PACKAGE_DIGEST_PIECE, digest);
}

}  // namespace

bool ComputePackageDigest(const uint8_t* data, size_t size, uint8_t (&digest)[SHA256_DIGEST_SIZE],
                          const std::atomic<bool>* stop) {
    const size_t pieces = size / PACKAGE_DIGEST_PIECE + (size % PACKAGE_DIGEST_PIECE != 0);
    std::unique_ptr<uint8_t[]> digests(new (std::nothrow) uint8_t[pieces * SHA256_DIGEST_SIZE + 1]);
    // A piece left out (stopped) stays unhashed.
    std::unique_ptr<bool[]> hashed(new (std::nothrow) bool[pieces + 1]());
    if (!digests || !hashed) return false;
    PieceWork work = {data, size, digests.get(), hashed.get()};
    RunParallelWork(pieces, HashPiece, &work, stop);
    for (size_t i = 0; i < pieces; ++i)
        if (!hashed[i]) return false;
    return ComputeSha256(digests.get(), pieces * SHA256_DIGEST_SIZE, digest);
}

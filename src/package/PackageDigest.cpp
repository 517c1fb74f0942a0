/*
 * Computes the two-level package digest in two ways. PackageDigest takes bytes in parts of any
 * size and keeps one SHA-256 for the current piece and one over the digests of finished pieces.
 * PackagePieceHashing takes bytes already in memory: threads claim pairs of pieces through an
 * atomic counter and write each piece's digest into its own slot, and Finish hashes the slots in
 * piece order. Begin must come before any HashPieces call, and Finish only after all of them have
 * returned.
 */
#include "package/PackageDigest.h"

#include <new>

#include "package/Sha256Ni.h"
#include "platform/ParallelWork.h"

PackageDigest::PackageDigest() = default;
PackageDigest::~PackageDigest() = default;

bool PackageDigest::ClosePiece() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    // A piece's digest is fed to whole_ only when that piece finished.
    const bool closed = piece_->Finish(digest) && whole_.Update(digest, sizeof digest);
    piece_.reset();
    pieceBytes_ = 0;
    return closed;
}

bool PackageDigest::Update(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (ok_ && size > 0) {
        if (!piece_) {
            // The piece hasher is created only when bytes arrive, so no bytes give no piece at
            // all.
            piece_.reset(new (std::nothrow) Sha256());
            if (!piece_) {
                ok_ = false;
                break;
            }
        }
        // Takes at most what still fits in the current 4 MiB piece. Example: with 1 MiB already in
        // the piece and 5 MiB given, 3 MiB close the piece and the remaining 2 MiB start the next
        // one.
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
    // Closes the last, shorter piece. ok_ is then cleared, so any later Update does nothing.
    if (ok_ && piece_ && !ClosePiece()) ok_ = false;
    const bool finished = ok_ && whole_.Finish(digest);
    ok_ = false;
    return finished;
}

bool PackagePieceHashing::Begin(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
    // Ceiling division: 9 MiB gives 3 pieces, 8 MiB gives 2, and 0 gives 0.
    pieces_ = size / PACKAGE_DIGEST_PIECE + (size % PACKAGE_DIGEST_PIECE != 0);
    next_ = 0;
    // The extra byte keeps the allocation non-empty when there are no pieces.
    digests_.reset(new (std::nothrow) uint8_t[pieces_ * SHA256_DIGEST_SIZE + 1]);
    // A piece left out (stopped) stays unhashed.
    hashed_.reset(new (std::nothrow) bool[pieces_ + 1]());
    if (digests_ && hashed_) return true;
    pieces_ = 0;
    return false;
}

namespace {

// Two pieces of the same size: side by side on the processor's SHA
// instructions where it has them.
bool HashTwoPieces(const uint8_t* a, const uint8_t* b, size_t size, uint8_t (&digestA)[SHA256_DIGEST_SIZE],
                   uint8_t (&digestB)[SHA256_DIGEST_SIZE]) {
    if (Sha256Ni::Available()) {
        Sha256Ni::HashPair(a, b, size, digestA, digestB);
        return true;
    }
    return ComputeSha256(a, size, digestA) && ComputeSha256(b, size, digestB);
}

}  // namespace

size_t PackagePieceHashing::HashPieces(const std::atomic<bool>* stop) {
    // A thread takes two pieces at a time.
    size_t hashed = 0;
    while (!(stop && *stop)) {
        // Each fetch_add claims the pair of pieces (2k, 2k+1). Counter values past the last pair
        // give first >= pieces_ and end the loop.
        const size_t first = 2 * next_.fetch_add(1);
        if (first >= pieces_) break;
        const size_t offset = first * PACKAGE_DIGEST_PIECE;
        const size_t rest = size_ - offset;
        uint8_t(&digest)[SHA256_DIGEST_SIZE] =
            *reinterpret_cast<uint8_t(*)[SHA256_DIGEST_SIZE]>(digests_.get() + first * SHA256_DIGEST_SIZE);
        // A lone last piece is the end of the data, so no pair lies beyond it and this thread
        // stops.
        if (rest <= PACKAGE_DIGEST_PIECE) {
            hashed_[first] = ComputeSha256(data_ + offset, rest, digest);
            return hashed + 1;
        }
        uint8_t(&next)[SHA256_DIGEST_SIZE] =
            *reinterpret_cast<uint8_t(*)[SHA256_DIGEST_SIZE]>(digests_.get() + (first + 1) * SHA256_DIGEST_SIZE);
        const size_t nextSize = rest - PACKAGE_DIGEST_PIECE;
        // When both pieces are full they are hashed together and share one result flag. Otherwise
        // the second piece is the short tail and each is hashed alone.
        if (nextSize >= PACKAGE_DIGEST_PIECE) {
            hashed_[first] = hashed_[first + 1] =
                HashTwoPieces(data_ + offset, data_ + offset + PACKAGE_DIGEST_PIECE, PACKAGE_DIGEST_PIECE, digest, next);
        } else {
            hashed_[first] = ComputeSha256(data_ + offset, PACKAGE_DIGEST_PIECE, digest);
            hashed_[first + 1] = ComputeSha256(data_ + offset + PACKAGE_DIGEST_PIECE, nextSize, next);
        }
        hashed += 2;
    }
    return hashed;
}

bool PackagePieceHashing::Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]) {
    if (!digests_ || !hashed_) return false;
    for (size_t i = 0; i < pieces_; ++i)
        if (!hashed_[i]) return false;
    // The slots are in piece order whichever thread filled them, so the digest does not depend on
    // how the threads were scheduled.
    return ComputeSha256(digests_.get(), pieces_ * SHA256_DIGEST_SIZE, digest);
}

namespace {

struct DigestWork {
    PackagePieceHashing* hashing;
    const std::atomic<bool>* stop;
};

// The work index is ignored: each call just takes whatever pieces are left.
void HashSomePieces(void* context, size_t) {
    DigestWork& work = *static_cast<DigestWork*>(context);
    work.hashing->HashPieces(work.stop);
}

}  // namespace

void PackagePieceHashing::HashOnAllProcessors(const std::atomic<bool>* stop) {
    // One call a piece: each takes whatever is left, so a thread that is
    // quicker than the others simply hashes more.
    DigestWork work = {this, stop};
    // Any call that finds no piece left returns at once, so asking for more calls than there are
    // pairs costs little.
    RunParallelWork(pieces_, HashSomePieces, &work, stop);
}

bool ComputePackageDigest(const uint8_t* data, size_t size, uint8_t (&digest)[SHA256_DIGEST_SIZE],
                          const std::atomic<bool>* stop) {
    PackagePieceHashing hashing;
    if (!hashing.Begin(data, size)) return false;
    hashing.HashOnAllProcessors(stop);
    return hashing.Finish(digest);
}

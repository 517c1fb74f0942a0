#pragma once
// The digest a package record holds (version 2): the stored bytes are cut
// into pieces of PACKAGE_DIGEST_PIECE bytes (the last one shorter; no piece
// at all for no bytes), and the digest is the SHA-256 of the pieces'
// SHA-256 digests, one after the other. The pieces hash independently, so
// the installer checks a large package on every processor at once; a
// changed byte anywhere changes its piece's digest and so the whole.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "package/Sha256.h"

constexpr size_t PACKAGE_DIGEST_PIECE = 4u << 20;

// The digest of bytes that come in parts of any size (the packer's, as it
// writes the package).
class PackageDigest {
public:
    PackageDigest();
    ~PackageDigest();
    PackageDigest(const PackageDigest&) = delete;
    PackageDigest& operator=(const PackageDigest&) = delete;

    bool Update(const void* data, size_t size);
    // False on any earlier failure; the object takes no more bytes afterwards.
    bool Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]);

private:
    bool ClosePiece();

    Sha256 whole_;
    std::unique_ptr<Sha256> piece_;
    size_t pieceBytes_ = 0;
    bool ok_ = true;
};

// The digest of a package's bytes hashed by any number of threads at once:
// each HashPieces call takes the pieces nobody has taken yet, two at a
// time (side by side), until none is left. A thread that arrives late (the
// installer's main thread, once it needs the outcome) joins the threads
// hashing already instead of waiting for them.
class PackagePieceHashing {
public:
    PackagePieceHashing() = default;
    PackagePieceHashing(const PackagePieceHashing&) = delete;
    PackagePieceHashing& operator=(const PackagePieceHashing&) = delete;

    // The bytes stay where they are, untouched, until Finish. False when
    // there is no memory for the pieces' digests.
    bool Begin(const uint8_t* data, size_t size);
    size_t Pieces() const { return pieces_; }
    // Hashes pieces until none is left untaken, or until `*stop` (if given)
    // is true. Any number of threads at once. Gives how many this call
    // hashed.
    size_t HashPieces(const std::atomic<bool>* stop = nullptr);
    // HashPieces on the calling thread and on the machine's other
    // processors; returns when they all have.
    void HashOnAllProcessors(const std::atomic<bool>* stop = nullptr);
    // Once every HashPieces call has returned: the package digest. False
    // when a piece was left out (stopped) or the system's hash failed.
    bool Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]);

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pieces_ = 0;
    std::atomic<size_t> next_{0};
    std::unique_ptr<uint8_t[]> digests_;  // SHA256_DIGEST_SIZE bytes a piece
    std::unique_ptr<bool[]> hashed_;      // a flag a piece: only the thread that took it writes it
};

// The digest of `size` bytes at `data`, the pieces hashed on all processors.
// False when the system's hash failed, or when `*stop` (if given) became
// true before every piece was hashed.
bool ComputePackageDigest(const uint8_t* data, size_t size, uint8_t (&digest)[SHA256_DIGEST_SIZE],
                          const std::atomic<bool>* stop = nullptr);

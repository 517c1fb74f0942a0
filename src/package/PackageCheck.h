#pragma once
// The installer's check of its package before it uses anything from it:
// the package information record read, and the stored bytes hashed and
// compared with the record's digest.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "package/PackageDigest.h"
#include "package/PackageInfo.h"

enum class PackageCheck {
    Sound,           // the record is sound and the digest matches
    NoRecord,        // an installer from a packer that wrote none: the package is stored as it is
    RecordDamaged,   // the record cannot be read (damaged, or of a later version)
    SizeMismatch,    // the package resource's size is not the record's
    DigestMismatch,  // the stored bytes are not the ones the packer wrote
    HashFailed,      // the system could not compute the digest
};

// Checks the `storedSize` bytes of the package resource against the
// `recordSize` bytes of the record (null: there is none) and fills `info`
// (for NoRecord: a stored package of that size, code page 1252).
// Once `*stop` (if given) is true the hashing ends early with HashFailed.
PackageCheck CheckPackage(const uint8_t* stored, size_t storedSize, const uint8_t* record, size_t recordSize,
                          PackageInfo& info, const std::atomic<bool>* stop = nullptr);

// The same check in steps, for a caller that hashes on threads of its own
// while it does other work: Begin reads the record, HashPieces (on any
// number of threads at once) hashes, Finish compares. The bytes and the
// record stay mapped until Finish.
class PackageChecker {
public:
    // Reads the record and prepares the hashing. True when there are bytes
    // to hash; false when the outcome is known already (Finish gives it).
    bool Begin(const uint8_t* stored, size_t storedSize, const uint8_t* record, size_t recordSize);
    // How many pieces there are to hash (0 when Begin gave false): no
    // more threads than that are of use.
    size_t Pieces() const;
    // Hashes what nobody has taken yet, until nothing is left or `*stop`
    // (if given) is true. Gives how many pieces this call hashed.
    size_t HashPieces(const std::atomic<bool>* stop = nullptr);
    // HashPieces on the calling thread and on the machine's other
    // processors; returns when they all have.
    void HashOnAllProcessors(const std::atomic<bool>* stop = nullptr);
    // Once every HashPieces call has returned: the outcome (a check left
    // unfinished is HashFailed).
    PackageCheck Finish();
    const PackageInfo& Info() const { return info_; }

private:
    const uint8_t* stored_ = nullptr;
    size_t storedSize_ = 0;
    PackageInfo info_;
    PackageCheck known_ = PackageCheck::HashFailed;
    bool hashing_ = false;
    // A record of the first version has one digest over the whole: one
    // thread hashes it, the first to ask.
    std::atomic<bool> wholeTaken_{false};
    bool wholeHashed_ = false;
    uint8_t wholeDigest_[SHA256_DIGEST_SIZE] = {};
    PackagePieceHashing pieces_;
};

// The digest of the stored bytes as the record's version defines it: the
// whole check's cost. False when the system could not compute it.
bool ComputeRecordDigest(const PackageInfo& info, const uint8_t* stored, size_t storedSize,
                         uint8_t (&digest)[SHA256_DIGEST_SIZE], const std::atomic<bool>* stop = nullptr);

// The outcome in a few words, for the log.
const char* PackageCheckText(PackageCheck check);

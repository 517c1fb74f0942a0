#pragma once
// The installer's check of its package before it uses anything from it:
// the package information record read, and the stored bytes hashed and
// compared with the record's digest.
#include <atomic>
#include <cstddef>
#include <cstdint>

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

// The digest of the stored bytes as the record's version defines it: the
// whole check's cost. False when the system could not compute it.
bool ComputeRecordDigest(const PackageInfo& info, const uint8_t* stored, size_t storedSize,
                         uint8_t (&digest)[SHA256_DIGEST_SIZE], const std::atomic<bool>* stop = nullptr);

// The outcome in a few words, for the log.
const char* PackageCheckText(PackageCheck check);

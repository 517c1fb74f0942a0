/*
 * Checks the stored package against its record's size and SHA-256 digest. PackageChecker works in
 * three steps: Begin decodes the record and settles every outcome that needs no hashing, then
 * HashPieces or HashOnAllProcessors does the hashing, and Finish compares the result. CheckPackage
 * runs these steps in that order in one call. A version 1 record covers the whole package with one
 * digest; any other version goes through pieces_.
 */
#include "package/PackageCheck.h"

#include <cstring>

#include "package/PackageDigest.h"

bool ComputeRecordDigest(const PackageInfo& info, const uint8_t* stored, size_t storedSize,
                         uint8_t (&digest)[SHA256_DIGEST_SIZE], const std::atomic<bool>* stop) {
    // Version 1 hashes the bytes in one pass and does not look at `stop`.
    if (info.version == 1) return ComputeSha256(stored, storedSize, digest);
    return ComputePackageDigest(stored, storedSize, digest, stop);
}

// Every field is reset first, so a checker can be begun again. When Begin returns false, Finish
// returns the outcome stored in known_ without hashing.
bool PackageChecker::Begin(const uint8_t* stored, size_t storedSize, const uint8_t* record, size_t recordSize) {
    stored_ = stored;
    storedSize_ = storedSize;
    info_ = PackageInfo();
    hashing_ = false;
    wholeTaken_ = false;
    wholeHashed_ = false;
    if (!record) {
        // Without a record, the info still carries the stored size, so the caller has sizes to
        // report.
        info_.packageSize = storedSize;
        info_.storedSize = storedSize;
        known_ = PackageCheck::NoRecord;
        return false;
    }
    if (DecodePackageInfo(record, recordSize, info_) != PackageInfoFault::None) {
        known_ = PackageCheck::RecordDamaged;
        return false;
    }
    if (info_.storedSize != storedSize) {
        known_ = PackageCheck::SizeMismatch;
        return false;
    }
    if (info_.version != 1 && !pieces_.Begin(stored, storedSize)) {
        known_ = PackageCheck::HashFailed;
        return false;
    }
    hashing_ = true;
    return true;
}

size_t PackageChecker::Pieces() const {
    if (!hashing_) return 0;
    return info_.version == 1 ? 1 : pieces_.Pieces();
}

size_t PackageChecker::HashPieces(const std::atomic<bool>* stop) {
    if (!hashing_) return 0;
    if (info_.version != 1) return pieces_.HashPieces(stop);
    // The exchange lets only the first caller hash a version 1 package; any other caller gets 0
    // and returns at once.
    if (wholeTaken_.exchange(true)) return 0;
    wholeHashed_ = ComputeSha256(stored_, storedSize_, wholeDigest_);
    return 1;
}

PackageCheck PackageChecker::Finish() {
    if (!hashing_) return known_;
    uint8_t digest[SHA256_DIGEST_SIZE];
    if (info_.version == 1) {
        // Also HashFailed when no hashing was run after Begin.
        if (!wholeHashed_) return PackageCheck::HashFailed;
        std::memcpy(digest, wholeDigest_, sizeof digest);
    } else if (!pieces_.Finish(digest)) {
        return PackageCheck::HashFailed;
    }
    return std::memcmp(digest, info_.digest, sizeof digest) == 0 ? PackageCheck::Sound
                                                                 : PackageCheck::DigestMismatch;
}

void PackageChecker::HashOnAllProcessors(const std::atomic<bool>* stop) {
    if (!hashing_) return;
    // A digest over the whole is one thread's work.
    if (info_.version == 1)
        HashPieces(stop);
    else
        pieces_.HashOnAllProcessors(stop);
}

PackageCheck CheckPackage(const uint8_t* stored, size_t storedSize, const uint8_t* record, size_t recordSize,
                          PackageInfo& info, const std::atomic<bool>* stop) {
    PackageChecker checker;
    if (checker.Begin(stored, storedSize, record, recordSize)) checker.HashOnAllProcessors(stop);
    const PackageCheck outcome = checker.Finish();
    // The info is handed out whatever the outcome, including the sizes set for NoRecord.
    info = checker.Info();
    return outcome;
}

const char* PackageCheckText(PackageCheck check) {
    switch (check) {
    case PackageCheck::Sound: return "the package's digest matches its record";
    case PackageCheck::NoRecord: return "the installer carries no package record; the package is not checked";
    case PackageCheck::RecordDamaged: return "the package record is damaged or of a later version";
    case PackageCheck::SizeMismatch: return "the package's size differs from its record's";
    case PackageCheck::DigestMismatch: return "the package's SHA-256 digest differs from its record's";
    case PackageCheck::HashFailed: return "the system could not compute the package's digest";
    }
    // Reached only for a value outside the listed cases.
    return "unknown";
}

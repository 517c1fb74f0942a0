#include "package/PackageCheck.h"

#include <cstring>

#include "package/PackageDigest.h"

bool ComputeRecordDigest(const PackageInfo& info, const uint8_t* stored, size_t storedSize,
                         uint8_t (&digest)[SHA256_DIGEST_SIZE], const std::atomic<bool>* stop) {
    if (info.version == 1) return ComputeSha256(stored, storedSize, digest);
    return ComputePackageDigest(stored, storedSize, digest, stop);
}

PackageCheck CheckPackage(const uint8_t* stored, size_t storedSize, const uint8_t* record, size_t recordSize,
                          PackageInfo& info, const std::atomic<bool>* stop) {
    info = PackageInfo();
    if (!record) {
        info.packageSize = storedSize;
        info.storedSize = storedSize;
        return PackageCheck::NoRecord;
    }
    if (DecodePackageInfo(record, recordSize, info) != PackageInfoFault::None) return PackageCheck::RecordDamaged;
    if (info.storedSize != storedSize) return PackageCheck::SizeMismatch;
    uint8_t digest[SHA256_DIGEST_SIZE];
    if (!ComputeRecordDigest(info, stored, storedSize, digest, stop)) return PackageCheck::HashFailed;
    return std::memcmp(digest, info.digest, sizeof digest) == 0 ? PackageCheck::Sound
                                                                : PackageCheck::DigestMismatch;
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
    return "unknown";
}

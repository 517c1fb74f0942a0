// The package information record, the CRC-32 that guards it, the SHA-256
// (the processor's instructions where it has them, else the system's: CNG
// under Wine, Nettle natively), the package digest made of it, and the check
// the installer makes with them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "package/PackageCheck.h"
#include "package/PackageDigest.h"
#include "package/PackageInfo.h"
#include "package/Sha256.h"
#include "package/Sha256Ni.h"

namespace {

// Builds a framed record whose values all pass the decoder's checks. The table in
// RefusesWhatItCannotDescribe changes one or two fields of it at a time, so each case there turns
// on that change alone.
PackageInfo FramedInfo() {
    PackageInfo info;
    info.codePage = 936;
    info.storage = PackageStorage::ZstdFrames;
    info.dictionaryBytes = 0;
    // The frame size is 4 MiB, below the 16 MiB bound that the "frames above 16 MiB" case probes.
    // It also sets the frame that the dictionary cases measure against: 4096 is part of a frame,
    // and 8 MiB is two frames.
    info.frameSize = 4u << 20;
    info.flags = PACKAGE_INFO_X86_BRANCHES;
    // The mask keeps the low 32 bits, 0x23456789, because a size of 1 << 32 is refused as a value.
    // Its lowest byte, 0x89, is what RoundTripsAndKeepsItsLayout expects at offset 24.
    info.packageSize = 0x123456789ull & 0xFFFFFFFFull;
    info.storedSize = 1000;
    // The bytes are 1, 8, 15, ... up to 218 for i = 31, all distinct. A digest copied from the
    // wrong offset or in the wrong order would therefore not compare equal.
    for (size_t i = 0; i < SHA256_DIGEST_SIZE; ++i) info.digest[i] = static_cast<uint8_t>(i * 7 + 1);
    return info;
}

TEST(PackageInfo, RoundTripsAndKeepsItsLayout) {
    const PackageInfo info = FramedInfo();
    uint8_t bytes[PACKAGE_INFO_SIZE];
    EncodePackageInfo(info, bytes);
    // The first 24 encoded bytes are pinned exactly, so any change to the field order, widths or
    // byte order of the record fails here. This holds even if encode and decode still agree with
    // each other.
    EXPECT_EQ(0, std::memcmp(bytes, "ZPKI\x02\x00\x50\x00\xA8\x03\x00\x00\x01\x00\x00\x00\x00\x00\x40\x00\x01\x00\x00\x00", 24));
    EXPECT_EQ(bytes[24], 0x89);  // package size, little-endian
    EXPECT_EQ(bytes[40], 1);     // the digest's first byte

    PackageInfo read;
    ASSERT_EQ(PackageInfoFault::None, DecodePackageInfo(bytes, sizeof bytes, read));
    EXPECT_EQ(read.codePage, 936u);
    EXPECT_EQ(read.storage, PackageStorage::ZstdFrames);
    EXPECT_EQ(read.frameSize, 4u << 20);
    EXPECT_EQ(read.flags, PACKAGE_INFO_X86_BRANCHES);
    EXPECT_EQ(read.packageSize, info.packageSize);
    EXPECT_EQ(read.storedSize, 1000u);
    EXPECT_EQ(0, std::memcmp(read.digest, info.digest, SHA256_DIGEST_SIZE));
}

// Whichever byte of a record is damaged, and whichever way, it is refused.
TEST(PackageInfo, EveryDamagedByteIsRefused) {
    // One sound record is encoded once and then copied fresh for each damaged variant. Each
    // variant therefore differs from it in exactly one byte.
    uint8_t good[PACKAGE_INFO_SIZE];
    EncodePackageInfo(FramedInfo(), good);
    for (size_t at = 0; at < PACKAGE_INFO_SIZE; ++at) {
        // Three masks per byte: the lowest bit alone, the highest bit alone, and all eight bits
        // inverted.
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            uint8_t bytes[PACKAGE_INFO_SIZE];
            std::memcpy(bytes, good, sizeof bytes);
            bytes[at] ^= flip;
            PackageInfo read;
            // Preset as a marker. If the decoder wrote its output before refusing the record,
            // codePage would no longer be 7.
            read.codePage = 7;
            EXPECT_NE(PackageInfoFault::None, DecodePackageInfo(bytes, sizeof bytes, read)) << at;
            EXPECT_EQ(read.codePage, 7u) << "a refused record changes nothing";
        }
    }
}

TEST(PackageInfo, RefusesWhatItCannotDescribe) {
    // Each case names a change, the function that applies it to FramedInfo(), and the fault the
    // decoder must return. Encoding never refuses, so only DecodePackageInfo judges the values.
    struct Case {
        const char* what;
        void (*change)(PackageInfo&);
        PackageInfoFault fault;
    } cases[] = {
        {"unknown code page", [](PackageInfo& i) { i.codePage = 437; }, PackageInfoFault::Values},
        {"frame size 0", [](PackageInfo& i) { i.frameSize = 0; }, PackageInfoFault::Values},
        {"frames above 16 MiB", [](PackageInfo& i) { i.frameSize = (16u << 20) + 1; }, PackageInfoFault::Values},
        {"package over 4 GiB", [](PackageInfo& i) { i.packageSize = 1ull << 32; }, PackageInfoFault::Values},
        {"stored with frames", [](PackageInfo& i) { i.storage = PackageStorage::Stored; }, PackageInfoFault::Values},
        {"unknown flag", [](PackageInfo& i) { i.flags |= 2; }, PackageInfoFault::Values},
        {"unfiltered frames", [](PackageInfo& i) { i.flags = 0; }, PackageInfoFault::None},
        {"stored, filtered",
         [](PackageInfo& i) {
             // Sizes agree and there are no frames, but the x86 flag from FramedInfo() is still
             // set. The refusal shows the filter flag is only accepted with frames; the "stored,
             // sound" case clears it and passes.
             i.storage = PackageStorage::Stored;
             i.frameSize = 0;
             i.storedSize = i.packageSize;
         },
         PackageInfoFault::Values},
        {"stored, sizes differ",
         [](PackageInfo& i) {
             // storedSize stays 1000 while packageSize is 0x23456789, and a stored package must
             // have the two equal.
             i.storage = PackageStorage::Stored;
             i.frameSize = 0;
         },
         PackageInfoFault::Values},
        {"unknown method", [](PackageInfo& i) { i.storage = static_cast<PackageStorage>(2); }, PackageInfoFault::Values},
        {"dictionary of part of a frame", [](PackageInfo& i) { i.dictionaryBytes = 4096; }, PackageInfoFault::Values},
        {"dictionary of the whole package",
         [](PackageInfo& i) {
             // A dictionary as large as the package leaves no later frame to use it, and is
             // refused. The "dictionary of two frames" case with the same 8 MiB passes because the
             // package is larger.
             i.packageSize = 8u << 20;
             i.dictionaryBytes = 8u << 20;
         },
         PackageInfoFault::Values},
        {"dictionary of two frames", [](PackageInfo& i) { i.dictionaryBytes = 8u << 20; }, PackageInfoFault::None},
        {"dictionary above 16 MiB", [](PackageInfo& i) { i.dictionaryBytes = 20u << 20; }, PackageInfoFault::Values},
        {"stored, sound",
         [](PackageInfo& i) {
             i.storage = PackageStorage::Stored;
             i.frameSize = 0;
             i.flags = 0;
             i.storedSize = i.packageSize;
         },
         PackageInfoFault::None},
    };
    for (const Case& c : cases) {
        PackageInfo info = FramedInfo();
        c.change(info);
        uint8_t bytes[PACKAGE_INFO_SIZE];
        EncodePackageInfo(info, bytes);
        PackageInfo read;
        EXPECT_EQ(c.fault, DecodePackageInfo(bytes, sizeof bytes, read)) << c.what;
    }

    // The buffer is one byte longer than a record, and zeroed, so that lengths beyond the record
    // can be tested. The cast hands EncodePackageInfo the fixed-size array it takes.
    uint8_t bytes[PACKAGE_INFO_SIZE + 1] = {};
    EncodePackageInfo(FramedInfo(), reinterpret_cast<uint8_t(&)[PACKAGE_INFO_SIZE]>(bytes));
    PackageInfo read;
    // Lengths one short, one over, and none at all are each reported as a size fault.
    EXPECT_EQ(PackageInfoFault::Size, DecodePackageInfo(bytes, PACKAGE_INFO_SIZE - 1, read));
    EXPECT_EQ(PackageInfoFault::Size, DecodePackageInfo(bytes, PACKAGE_INFO_SIZE + 1, read));
    EXPECT_EQ(PackageInfoFault::Size, DecodePackageInfo(nullptr, 0, read));
    // PACKAGE_INFO_SIZE + 1 gave Size just above; with the version raised it gives Version. The
    // version is therefore judged before the length.
    bytes[4] = 3;  // a later version, however long
    EXPECT_EQ(PackageInfoFault::Version, DecodePackageInfo(bytes, PACKAGE_INFO_SIZE + 1, read));
    // The version byte is still 3 here, yet the result is Magic, so the magic is checked first of
    // all.
    bytes[0] = 'X';
    EXPECT_EQ(PackageInfoFault::Magic, DecodePackageInfo(bytes, PACKAGE_INFO_SIZE, read));
}

TEST(PackageInfo, Crc32AndSha256KnownAnswers) {
    const std::string check = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for the nine ASCII digits.
    EXPECT_EQ(0xCBF43926u, Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()));

    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Three standard SHA-256 known answers: the empty input, a single 64-byte block's worth of
    // short input, and a million bytes that span many blocks.
    for (const Case& c : cases) {
        uint8_t digest[SHA256_DIGEST_SIZE];
        ASSERT_TRUE(ComputeSha256(c.input.data(), c.input.size(), digest));
        EXPECT_EQ(c.digest, DigestHex(digest)) << c.input.size();
    }
    // In pieces, as the packer hashes what it writes.
    Sha256 hash;
    const std::string million(1000000, 'a');
    // 4093 leaves a remainder of 61 modulo the 64-byte block, so almost every Update call ends
    // inside a block. The last call takes 1000000 - 244 * 4093 = 1308 bytes.
    for (size_t at = 0; at < million.size(); at += 4093)
        ASSERT_TRUE(hash.Update(million.data() + at, std::min<size_t>(4093, million.size() - at)));
    uint8_t digest[SHA256_DIGEST_SIZE];
    ASSERT_TRUE(hash.Finish(digest));
    EXPECT_EQ(cases[2].digest, DigestHex(digest));
    // A second Finish on the same object must fail and not produce a digest.
    EXPECT_FALSE(hash.Finish(digest)) << "a finished hash takes nothing more";
}

// The processor's instructions and the system's implementation give the
// same digests, for every length around a block's end and for bytes that
// come in odd parts.
TEST(PackageInfo, Sha256SourcesAgree) {
    std::printf("SHA instructions: %s\n", Sha256Ni::Available() ? "used" : "not on this processor");
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(70000);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // 0 to 200 covers the padding edge, where 55 bytes fit in one block and 56 need two, across
    // three block ends. 4096/4097 and 69999/70000 test a boundary and the full buffer.
    std::vector<size_t> lengths = {69999, 70000, 4096, 4097};
    for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (size_t length : lengths) {
        uint8_t fast[SHA256_DIGEST_SIZE], system[SHA256_DIGEST_SIZE], parts[SHA256_DIGEST_SIZE];
        ASSERT_TRUE(ComputeSha256(bytes.data(), length, fast, Sha256Source::Fastest));
        ASSERT_TRUE(ComputeSha256(bytes.data(), length, system, Sha256Source::System));
        Sha256 hash;
        // Part sizes run 1, 4, 13, 40, 24, 73, 26, ..., always between 1 and 97, so parts cross
        // block ends at irregular points.
        for (size_t at = 0, part = 1; at < length; at += part, part = part * 3 % 97 + 1)
            ASSERT_TRUE(hash.Update(bytes.data() + at, std::min(part, length - at)));
        ASSERT_TRUE(hash.Finish(parts));
        EXPECT_EQ(DigestHex(system), DigestHex(fast)) << length;
        EXPECT_EQ(DigestHex(system), DigestHex(parts)) << length;
        // HashPair is only tried where the instructions exist. Lengths are capped at half the
        // buffer, so the first range and the range taken from the buffer's end never overlap.
        if (!Sha256Ni::Available() || length > bytes.size() / 2) continue;
        // Two messages side by side: each gets its own digest.
        uint8_t first[SHA256_DIGEST_SIZE], second[SHA256_DIGEST_SIZE], secondAlone[SHA256_DIGEST_SIZE];
        const uint8_t* other = bytes.data() + bytes.size() - length;
        Sha256Ni::HashPair(bytes.data(), other, length, first, second);
        ASSERT_TRUE(ComputeSha256(other, length, secondAlone, Sha256Source::System));
        EXPECT_EQ(DigestHex(system), DigestHex(first)) << length;
        EXPECT_EQ(DigestHex(secondAlone), DigestHex(second)) << length;
    }
}

// The package digest is the SHA-256 of its pieces' SHA-256s, the same
// whether the bytes come in parts (the packer) or whole (the installer,
// on all processors), with pieces cut at every size that matters.
TEST(PackageInfo, PackageDigestOfPieces) {
    // Two full pieces and 3 bytes, so the longest case ends in a short third piece.
    std::vector<uint8_t> bytes(2 * PACKAGE_DIGEST_PIECE + 3);
    std::mt19937 random(11);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // Lengths 0 and 1 give no piece or a single short one; the three around PACKAGE_DIGEST_PIECE
    // test its boundary. For length 0 the expected digest is the SHA-256 of an empty list of piece
    // digests.
    for (size_t length : {size_t(0), size_t(1), PACKAGE_DIGEST_PIECE - 1, PACKAGE_DIGEST_PIECE,
                          PACKAGE_DIGEST_PIECE + 1, bytes.size()}) {
        std::vector<uint8_t> pieces;
        // The reference is built independently: each piece is hashed with the system source and
        // the 32-byte results are concatenated.
        for (size_t at = 0; at < length; at += PACKAGE_DIGEST_PIECE) {
            uint8_t piece[SHA256_DIGEST_SIZE];
            ASSERT_TRUE(ComputeSha256(bytes.data() + at, std::min(PACKAGE_DIGEST_PIECE, length - at), piece,
                                      Sha256Source::System));
            pieces.insert(pieces.end(), piece, piece + sizeof piece);
        }
        uint8_t expected[SHA256_DIGEST_SIZE], whole[SHA256_DIGEST_SIZE], streamed[SHA256_DIGEST_SIZE];
        ASSERT_TRUE(ComputeSha256(pieces.data(), pieces.size(), expected, Sha256Source::System));
        ASSERT_TRUE(ComputePackageDigest(bytes.data(), length, whole));
        PackageDigest digest;
        // Part sizes run 1, 8, 57, 400, 2801, 19608, ..., so the streamed digest receives parts of
        // widely varying size.
        for (size_t at = 0, part = 1; at < length; at += part, part = part * 7 % 1000003 + 1)
            ASSERT_TRUE(digest.Update(bytes.data() + at, std::min(part, length - at)));
        ASSERT_TRUE(digest.Finish(streamed));
        EXPECT_EQ(DigestHex(expected), DigestHex(whole)) << length;
        EXPECT_EQ(DigestHex(expected), DigestHex(streamed)) << length;
        EXPECT_FALSE(digest.Finish(streamed)) << "a finished digest takes nothing more";
    }
    // Stopped, it gives no digest, and a check no outcome but a failure.
    const std::atomic<bool> stop{true};
    uint8_t stopped[SHA256_DIGEST_SIZE];
    EXPECT_FALSE(ComputePackageDigest(bytes.data(), bytes.size(), stopped, &stop));
    PackageInfo info;
    // Sizes are equal and the other fields are left at their defaults, which makes a stored record
    // that CheckPackage accepts at 578.
    info.packageSize = info.storedSize = bytes.size();
    ASSERT_TRUE(ComputePackageDigest(bytes.data(), bytes.size(), info.digest));
    uint8_t record[PACKAGE_INFO_SIZE];
    EncodePackageInfo(info, record);
    PackageInfo read;
    EXPECT_EQ(PackageCheck::HashFailed, CheckPackage(bytes.data(), bytes.size(), record, sizeof record, read, &stop));
    EXPECT_EQ(PackageCheck::Sound, CheckPackage(bytes.data(), bytes.size(), record, sizeof record, read));
}

// The check in steps: threads that hash side by side, one of them arriving
// only when the others are done or halfway, give the outcome of the check
// in one call; a stopped check gives none.
TEST(PackageCheck, InStepsOnThreadsThatJoinAtAnyTime) {
    // Five full pieces and 17 bytes make six pieces, the count asserted for the stopped checker
    // below.
    std::vector<uint8_t> bytes(5 * PACKAGE_DIGEST_PIECE + 17);
    std::mt19937 random(5);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    PackageInfo info;
    info.packageSize = info.storedSize = bytes.size();
    ASSERT_TRUE(ComputePackageDigest(bytes.data(), bytes.size(), info.digest));
    uint8_t sound[PACKAGE_INFO_SIZE];
    EncodePackageInfo(info, sound);
    // A version-1 record holds the SHA-256 of all the bytes as one stream, not the digest of
    // pieces, so it gets its own digest.
    info.version = 1;
    ASSERT_TRUE(ComputeSha256(bytes.data(), bytes.size(), info.digest));
    uint8_t whole[PACKAGE_INFO_SIZE];
    EncodePackageInfo(info, whole);
    std::vector<uint8_t> damaged = bytes;
    // The flip lands 3 bytes into the fifth piece, so only that piece's hash differs.
    damaged[4 * PACKAGE_DIGEST_PIECE + 3] ^= 1;

    struct Case {
        const uint8_t* stored;
        const uint8_t* record;
        size_t threads;
        PackageCheck outcome;
    } cases[] = {
        {bytes.data(), sound, 1, PackageCheck::Sound},
        {bytes.data(), sound, 4, PackageCheck::Sound},
        {damaged.data(), sound, 3, PackageCheck::DigestMismatch},
        {bytes.data(), whole, 3, PackageCheck::Sound},
        {damaged.data(), whole, 2, PackageCheck::DigestMismatch},
    };
    for (const Case& c : cases) {
        // The late call either runs alongside the other threads or only after all of them have
        // joined. In the second case it must find no piece left.
        for (bool lateAfterAll : {false, true}) {
            PackageChecker checker;
            ASSERT_TRUE(checker.Begin(c.stored, bytes.size(), c.record, PACKAGE_INFO_SIZE));
            std::atomic<size_t> hashed{0};
            std::vector<std::thread> threads;
            for (size_t i = 0; i < c.threads; ++i)
                threads.emplace_back([&checker, &hashed] { hashed += checker.HashPieces(); });
            if (lateAfterAll)
                for (std::thread& t : threads) t.join();
            const size_t late = checker.HashPieces();
            if (lateAfterAll) {
                EXPECT_EQ(late, 0u) << "nothing left for a thread that comes after the others";
            }
            hashed += late;
            for (std::thread& t : threads)
                if (t.joinable()) t.join();
            // This holds for the version-1 record too; only the sum of the calls' counts is
            // compared.
            EXPECT_EQ(hashed, checker.Pieces()) << "every piece hashed once";
            EXPECT_EQ(c.outcome, checker.Finish()) << c.threads << " " << lateAfterAll;
            EXPECT_EQ(checker.Info().storedSize, bytes.size());
        }
    }

    // Stopped before the end: no outcome but a failure. An outcome known
    // from the record alone needs no hashing.
    const std::atomic<bool> stop{true};
    PackageChecker stopped;
    ASSERT_TRUE(stopped.Begin(bytes.data(), bytes.size(), sound, sizeof sound));
    EXPECT_EQ(stopped.Pieces(), 6u);
    // With the flag already set, HashPieces stops early, and Finish must report a failure rather
    // than an outcome from partial hashes.
    stopped.HashPieces(&stop);
    EXPECT_EQ(PackageCheck::HashFailed, stopped.Finish());
    PackageChecker known;
    // A size that differs from the record decides the outcome before any hashing. Begin returns
    // false, no pieces are offered, and Finish still reports the reason.
    EXPECT_FALSE(known.Begin(bytes.data(), bytes.size() - 1, sound, sizeof sound));
    EXPECT_EQ(known.Pieces(), 0u);
    EXPECT_EQ(PackageCheck::SizeMismatch, known.Finish());
    // Without a record there is nothing to compare the bytes with, and Finish reports exactly
    // that.
    EXPECT_FALSE(known.Begin(bytes.data(), bytes.size(), nullptr, 0));
    EXPECT_EQ(PackageCheck::NoRecord, known.Finish());
}

TEST(PackageCheck, ComparesTheStoredBytesWithTheRecord) {
    std::string stored = "the package's stored bytes";
    PackageInfo info;
    info.packageSize = info.storedSize = stored.size();
    ASSERT_TRUE(ComputePackageDigest(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), info.digest));
    uint8_t record[PACKAGE_INFO_SIZE];
    EncodePackageInfo(info, record);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stored.data());

    PackageInfo read;
    EXPECT_EQ(PackageCheck::Sound, CheckPackage(bytes, stored.size(), record, sizeof record, read));
    EXPECT_EQ(PackageCheck::NoRecord, CheckPackage(bytes, stored.size(), nullptr, 0, read));
    EXPECT_EQ(read.storage, PackageStorage::Stored);
    EXPECT_EQ(read.packageSize, stored.size());
    EXPECT_EQ(PackageCheck::SizeMismatch, CheckPackage(bytes, stored.size() - 1, record, sizeof record, read));
    // The first, middle and last bytes are each damaged in turn; each must change the digest.
    for (size_t at : {size_t(0), stored.size() / 2, stored.size() - 1}) {
        std::string damaged = stored;
        damaged[at] ^= 0x10;
        EXPECT_EQ(PackageCheck::DigestMismatch,
                  CheckPackage(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), record,
                               sizeof record, read))
            << at;
    }
    // Offset 50 lies inside the digest field, which starts at offset 40. A record changed after
    // encoding is refused as damaged, not as a digest mismatch.
    record[50] ^= 1;
    EXPECT_EQ(PackageCheck::RecordDamaged, CheckPackage(bytes, stored.size(), record, sizeof record, read));

    // A record of the first version holds the SHA-256 of the bytes as one
    // stream, and is checked as such.
    info.version = 1;
    EncodePackageInfo(info, record);
    // The record still carries the piece digest from 655, which does not match the whole-stream
    // SHA-256 expected for version 1.
    EXPECT_EQ(PackageCheck::DigestMismatch, CheckPackage(bytes, stored.size(), record, sizeof record, read));
    ASSERT_TRUE(ComputeSha256(stored.data(), stored.size(), info.digest));
    EncodePackageInfo(info, record);
    EXPECT_EQ(PackageCheck::Sound, CheckPackage(bytes, stored.size(), record, sizeof record, read));
    EXPECT_EQ(read.version, 1u);
}

}  // namespace

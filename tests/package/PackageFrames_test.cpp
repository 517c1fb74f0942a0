// The compressed form of a package: written by the packer's frame writer,
// read back through the frames' index by any byte range. Native only: the
// writer is the packer's.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "package/PackageContent.h"
#include "package/PackageFrameWriter.h"
#include "package/PackageFrames.h"
#include "package/PackageWriter.h"

namespace {

constexpr uint32_t kFrame = 4096;

struct StringSink : PackageSink {
    std::string bytes;
    bool Write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
};

// Text that compresses, with runs of random bytes that do not.
std::string Mixed(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) {
        if (random() % 3 == 0) {
            for (int i = 0; i < 3000; ++i) out.push_back(static_cast<char>(random()));
        } else {
            out += "The installer writes each file of the product once. ";
        }
    }
    out.resize(size);
    return out;
}

// Something like x86 code: calls and address loads of a few targets from
// everywhere, between a few instructions that repeat.
std::string Code(size_t size, uint32_t base, unsigned seed) {
    std::mt19937 random(seed);
    std::string out;
    auto displacement = [&](uint32_t target) {
        const uint32_t next = base + static_cast<uint32_t>(out.size()) + 4;
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((target - next) >> (8 * i)));
    };
    while (out.size() < size) {
        out += "\x48\x89\xC1\x8B\x45\xF8";
        out.push_back('\xE8');
        displacement(0x1000 + 0x40 * (random() % 8));
        out += "\x48\x8D\x0D";
        displacement(0x9000 + 0x10 * (random() % 4));
        out.push_back(static_cast<char>(random() % 4));
    }
    out.resize(size);
    return out;
}

std::string Compress(const std::string& package, FrameWriterOptions options, size_t* rawFrames = nullptr) {
    StringSink sink;
    PackageFrameWriter writer(sink, options);
    // In uneven pieces, as the package writer hands them over.
    for (size_t at = 0; at < package.size(); at += 1777)
        EXPECT_TRUE(writer.Write(package.data() + at, std::min<size_t>(1777, package.size() - at)));
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(writer.PackageSize(), package.size());
    EXPECT_EQ(writer.StoredSize(), sink.bytes.size());
    if (rawFrames) *rawFrames = writer.RawFrameCount();
    return sink.bytes;
}

std::string ReadRange(const FramedPackageData& data, uint64_t offset, uint64_t size) {
    std::string out;
    EXPECT_TRUE(data.ReadPieces(offset, size, [&](const uint8_t* bytes, size_t n) {
        out.append(reinterpret_cast<const char*>(bytes), n);
        return true;
    }));
    return out;
}

TEST(PackageFrames, AnyRangeReadsBackAtEverySize) {
    const size_t sizes[] = {0, 1, kFrame - 1, kFrame, kFrame + 1, 3 * kFrame + 17};
    for (size_t size : sizes) {
      for (uint32_t dictionary : {0u, 2 * kFrame}) {
        for (unsigned threads : {1u, 3u}) {
          for (bool x86 : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << threads << " threads, dictionary " << dictionary
                                            << (x86 ? ", x86 filter" : ""));
            const std::string package = Mixed(size, static_cast<unsigned>(size));
            StringSink sink;
            PackageFrameWriter writer(sink, {kFrame, 3, threads, dictionary, x86});
            ASSERT_TRUE(writer.Write(package.data(), package.size()));
            ASSERT_TRUE(writer.Finish());
            const std::string& stored = sink.bytes;
            // Only a package with frames after the dictionary's uses one
            // (and only when its frames compress).
            const uint32_t used = writer.DictionaryBytes();
            EXPECT_TRUE(used == 0 || (size > dictionary && used == dictionary)) << used;
            FramedPackageData data;
            ASSERT_TRUE(data.Open(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), size, kFrame, used, x86));
            EXPECT_EQ(data.FrameCount(), (size + kFrame - 1) / kFrame);
            EXPECT_EQ(ReadRange(data, 0, size), package);
            // Ranges that start and end inside, at and across frame boundaries.
            const uint64_t points[] = {0, 1, kFrame - 1, kFrame, kFrame + 1, 2 * kFrame + 5};
            for (uint64_t a : points)
                for (uint64_t b : points)
                    if (a <= b && b <= size) EXPECT_EQ(ReadRange(data, a, b - a), package.substr(a, b - a));
            EXPECT_FALSE(data.ReadPieces(size, 1, [](const uint8_t*, size_t) { return true; }));
            EXPECT_FALSE(data.ReadPieces(0, size + 1, [](const uint8_t*, size_t) { return true; }));
            if (used != 0) {
                // A frame after the dictionary's read first, by a reader of its own.
                FramedPackageData fresh;
                ASSERT_TRUE(
                    fresh.Open(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), size, kFrame, used, x86));
                EXPECT_EQ(ReadRange(fresh, size - 5, 5), package.substr(size - 5));
                EXPECT_FALSE(fresh.Open(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), size, kFrame,
                                        kFrame + 1));
            }
          }
        }
      }
    }
}

// Frames that repeat what the first frames hold take next to nothing when
// those serve as their dictionary, and still read back alone.
TEST(PackageFrames, LaterFramesReferToTheDictionary) {
    std::mt19937 random(3);
    std::string unit(2 * kFrame, '\0');
    for (char& c : unit) c = static_cast<char>(random() % 16);  // compresses, but not to nothing
    const std::string package = unit + unit + unit;
    const std::string plain = Compress(package, {kFrame, 3, 1, 0});
    StringSink sink;
    PackageFrameWriter writer(sink, {kFrame, 3, 1, 2 * kFrame});
    ASSERT_TRUE(writer.Write(package.data(), package.size()));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(writer.DictionaryBytes(), 2 * kFrame);
    EXPECT_LT(sink.bytes.size() * 2, plain.size()) << sink.bytes.size() << " with, " << plain.size() << " without";
    FramedPackageData data;
    ASSERT_TRUE(data.Open(reinterpret_cast<const uint8_t*>(sink.bytes.data()), sink.bytes.size(), package.size(),
                          kFrame, 2 * kFrame));
    EXPECT_EQ(ReadRange(data, 5 * kFrame, kFrame), unit.substr(kFrame));
    EXPECT_EQ(ReadRange(data, 0, package.size()), package);
    // Opened without its dictionary, a later frame does not decompress.
    ASSERT_TRUE(data.Open(reinterpret_cast<const uint8_t*>(sink.bytes.data()), sink.bytes.size(), package.size(), kFrame));
    EXPECT_FALSE(data.ReadPieces(5 * kFrame, 10, [](const uint8_t*, size_t) { return true; }));
}

// Code takes less room through the filter and reads back as it was, here
// beside a dictionary frame stored raw (which the reader filters as the
// packer did) that a later frame refers to.
TEST(PackageFrames, FilteredCodeReadsBackAndTakesLessRoom) {
    std::mt19937 random(5);
    std::string noise(kFrame, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string package = noise + Code(kFrame, kFrame, 1) + Code(2 * kFrame - 2000, 2 * kFrame, 2) +
                                noise.substr(0, 2000) + Code(kFrame / 2, 0, 3);
    size_t raw = 0;
    const std::string plain = Compress(package, {kFrame, 3, 2, 2 * kFrame, false});
    const std::string filtered = Compress(package, {kFrame, 3, 2, 2 * kFrame, true}, &raw);
    EXPECT_EQ(raw, 1u) << "the noise is stored raw";
    EXPECT_LT(filtered.size() * 10, plain.size() * 9) << filtered.size() << " filtered, " << plain.size() << " not";
    FramedPackageData data;
    const uint8_t* stored = reinterpret_cast<const uint8_t*>(filtered.data());
    ASSERT_TRUE(data.Open(stored, filtered.size(), package.size(), kFrame, 2 * kFrame, true));
    EXPECT_EQ(ReadRange(data, 3 * kFrame, kFrame), package.substr(3 * kFrame, kFrame)) << "a frame read first";
    EXPECT_EQ(ReadRange(data, 0, package.size()), package);
    // Read as unfiltered, the code comes out changed.
    ASSERT_TRUE(data.Open(stored, filtered.size(), package.size(), kFrame, 2 * kFrame, false));
    const std::string out = ReadRange(data, kFrame, kFrame);
    EXPECT_EQ(out.size(), static_cast<size_t>(kFrame));
    EXPECT_NE(out, package.substr(kFrame, kFrame));
}

// A frame's own checksum is checked unless the whole was checked already;
// a damaged frame fails the read that needs it, not the read before it
// (which decompresses it beside its own).
TEST(PackageFrames, FrameChecksumsUnlessCheckedBefore) {
    const std::string package = Code(2 * kFrame, 0, 9);
    size_t raw = 1;
    std::string stored = Compress(package, {kFrame, 3, 1, 0}, &raw);
    ASSERT_EQ(raw, 0u);
    auto entry = [&](size_t i) {
        const size_t at = stored.size() - 8 + 4 * i;
        return static_cast<size_t>(static_cast<uint8_t>(stored[at]) | (static_cast<uint8_t>(stored[at + 1]) << 8) |
                                   (static_cast<uint8_t>(stored[at + 2]) << 16));
    };
    const size_t secondEnds = entry(0) + entry(1);
    stored[secondEnds - 1] ^= 0x40;  // in frame 1's checksum, its last 4 bytes
    FramedPackageData data;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stored.data());
    ASSERT_TRUE(data.Open(bytes, stored.size(), package.size(), kFrame));
    EXPECT_TRUE(ReadRange(data, 0, 10) == package.substr(0, 10));
    EXPECT_FALSE(data.ReadPieces(kFrame, 10, [](const uint8_t*, size_t) { return true; }));
    ASSERT_TRUE(data.Open(bytes, stored.size(), package.size(), kFrame));
    data.SetChecked(true);
    EXPECT_TRUE(ReadRange(data, 0, package.size()) == package);
}

TEST(PackageFrames, IncompressibleFramesAreStoredRaw) {
    std::mt19937 random(5);
    std::string package(10 * kFrame + 100, '\0');
    for (char& c : package) c = static_cast<char>(random());
    size_t raw = 0;
    const std::string stored = Compress(package, {kFrame, 19, 2}, &raw);
    EXPECT_EQ(raw, 11u);
    // Dictionary frames that do not compress make no dictionary, also when
    // later frames are compressed together with them (three threads).
    for (unsigned threads : {2u, 3u}) {
        StringSink sink;
        PackageFrameWriter writer(sink, {kFrame, 19, threads, 2 * kFrame, true});
        ASSERT_TRUE(writer.Write(package.data(), package.size()));
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(writer.DictionaryBytes(), 0u) << threads;
        EXPECT_TRUE(sink.bytes == stored) << threads;
    }
    // Growth: the index alone, 4 bytes a frame.
    EXPECT_EQ(stored.size(), package.size() + 11 * 4);
    FramedPackageData data;
    ASSERT_TRUE(data.Open(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), package.size(), kFrame));
    EXPECT_EQ(data.RawFrameCount(), 11u);
    EXPECT_EQ(ReadRange(data, 0, package.size()), package);
    EXPECT_EQ(data.Decompressions(), 0u) << "raw frames are read where they lie";
}

// Reading in order decompresses each frame once (the next one ahead, while
// the one before is read); the cache keeps a few.
TEST(PackageFrames, SequentialReadsDecompressEachFrameOnce) {
    const std::string package(20 * kFrame, 'z');
    const std::string stored = Compress(package, {kFrame, 3, 1});
    FramedPackageData data;
    ASSERT_TRUE(data.Open(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), package.size(), kFrame));
    for (uint64_t at = 0; at < package.size(); at += 1000)
        ReadRange(data, at, std::min<uint64_t>(1000, package.size() - at));
    EXPECT_EQ(data.Decompressions(), 20u);
    ReadRange(data, package.size() - 10, 10);
    EXPECT_EQ(data.Decompressions(), 20u);
    ReadRange(data, 0, 10);
    EXPECT_EQ(data.Decompressions(), 22u) << "frame 0, and frame 1 ahead";
    ReadRange(data, kFrame, 10);
    EXPECT_EQ(data.Decompressions(), 23u) << "frame 1 ready, frame 2 ahead";
}

TEST(PackageFrames, DamagedIndexOrFrameIsRefused) {
    // Frames 0-4 compress; the last, 3 bytes long, is stored raw.
    std::string package;
    while (package.size() < 5 * kFrame + 3) package += "Each frame is independent. " + std::to_string(package.size());
    package.resize(5 * kFrame + 3);
    const std::string stored = Compress(package, {kFrame, 3, 1});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stored.data());
    FramedPackageData data;
    EXPECT_FALSE(data.Open(bytes, stored.size() - 1, package.size(), kFrame));
    EXPECT_FALSE(data.Open(bytes, stored.size(), package.size() + kFrame, kFrame));
    EXPECT_FALSE(data.Open(bytes, stored.size(), package.size(), kFrame * 2));
    EXPECT_FALSE(data.Open(bytes, 3, 0, kFrame)) << "bytes beyond an empty package's index";
    EXPECT_TRUE(data.Open(nullptr, 0, 0, kFrame));

    // A stored size in the index that does not add up.
    std::string index = stored;
    index[stored.size() - 4] ^= 1;
    EXPECT_FALSE(data.Open(reinterpret_cast<const uint8_t*>(index.data()), index.size(), package.size(), kFrame));
    // A raw mark on a compressed frame: its size is not the frame's.
    index = stored;
    index[stored.size() - 20 + 3] ^= 0x80;
    EXPECT_FALSE(data.Open(reinterpret_cast<const uint8_t*>(index.data()), index.size(), package.size(), kFrame));

    // A damaged compressed frame fails its read, not the others'.
    std::string frame = stored;
    frame[10] ^= 0x55;
    ASSERT_TRUE(data.Open(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), package.size(), kFrame));
    std::string out;
    const bool read = data.ReadPieces(0, 100, [&](const uint8_t* b, size_t n) {
        out.append(reinterpret_cast<const char*>(b), n);
        return true;
    });
    EXPECT_TRUE(!read || out == package.substr(0, 100)) << "never wrong bytes";
    EXPECT_EQ(ReadRange(data, 4 * kFrame, kFrame), package.substr(4 * kFrame, kFrame));
}

// A real package, compressed, read as the installer reads it.
TEST(PackageFrames, PackageContentReadsTheCompressedForm) {
    StringSink plain;
    PackageWriter writer(plain, 1252);
    const std::string big = Mixed(3 * kFrame, 1);       // across frame boundaries
    const std::string exact = Code(kFrame, 0, 2);       // exactly a frame long
    ASSERT_EQ(writer.BeginDirectory(u"PackageFiles"), RESULT_OK);
    ASSERT_EQ(writer.BeginFile(u"SetupScript.xml"), RESULT_OK);
    ASSERT_EQ(writer.WriteFileData("<Config/>", 9), RESULT_OK);
    ASSERT_EQ(writer.EndFile(), RESULT_OK);
    ASSERT_EQ(writer.BeginFile(u"empty.txt"), RESULT_OK);
    ASSERT_EQ(writer.EndFile(), RESULT_OK);
    // The code first: the first frame, the dictionary, compresses.
    ASSERT_EQ(writer.BeginFile(u"exact.bin"), RESULT_OK);
    ASSERT_EQ(writer.WriteFileData(exact.data(), exact.size()), RESULT_OK);
    ASSERT_EQ(writer.EndFile(), RESULT_OK);
    ASSERT_EQ(writer.BeginFile(u"big.bin"), RESULT_OK);
    ASSERT_EQ(writer.WriteFileData(big.data(), big.size()), RESULT_OK);
    ASSERT_EQ(writer.EndFile(), RESULT_OK);
    ASSERT_EQ(writer.EndDirectory(), RESULT_OK);
    ASSERT_EQ(writer.Finish(), RESULT_OK);

    StringSink storedSink;
    PackageFrameWriter frames(storedSink, {kFrame, 3, 2, kFrame, true});
    ASSERT_TRUE(frames.Write(plain.bytes.data(), plain.bytes.size()));
    ASSERT_TRUE(frames.Finish());
    const std::string& stored = storedSink.bytes;
    PackageInfo info;
    info.storage = PackageStorage::ZstdFrames;
    info.frameSize = kFrame;
    info.flags = PACKAGE_INFO_X86_BRANCHES;
    info.dictionaryBytes = frames.DictionaryBytes();
    EXPECT_EQ(info.dictionaryBytes, kFrame);
    info.packageSize = plain.bytes.size();
    info.storedSize = stored.size();
    PackageContent compressed, reference;
    ASSERT_TRUE(compressed.OpenStored(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), info));
    ASSERT_TRUE(reference.Open(reinterpret_cast<const uint8_t*>(plain.bytes.data()), plain.bytes.size()));
    ASSERT_EQ(compressed.Listing().size(), 4u);
    EXPECT_EQ(compressed.Size(), plain.bytes.size());
    for (size_t i = 0; i < compressed.Listing().size(); ++i) {
        const PackageEntry& entry = compressed.Listing()[i];
        EXPECT_EQ(entry.path, reference.Listing()[i].path);
        EXPECT_EQ(compressed.EntryBytes(entry), nullptr) << "no block to point into";
        std::string bytes;
        ASSERT_TRUE(compressed.ReadEntry(entry, [&](const uint8_t* b, size_t n) {
            bytes.append(reinterpret_cast<const char*>(b), n);
            return true;
        }));
        EXPECT_EQ(bytes, plain.bytes.substr(reference.Listing()[i].offset, entry.size));
    }
    // A package that is not one fails as a stored one does.
    info.packageSize = 0;
    EXPECT_FALSE(compressed.OpenStored(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), info));
}

}  // namespace
#endif

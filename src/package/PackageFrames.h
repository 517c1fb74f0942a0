#pragma once
// A package stored compressed: the package cut into frames of a fixed size
// (the last one shorter), each stored on its own, followed by the index.
//
//   [frame 0][frame 1]...[frame n-1][index: n entries of u32]
//
// n is the package size divided by the frame size, rounded up (0 for an
// empty package). An index entry is the frame's stored size in its low 31
// bits; bit 31 set means the frame is stored raw (its bytes as they are:
// data that does not compress), clear means one zstd frame that
// decompresses to exactly the frame's size. The frame size and the package
// size come from the package information record (PackageInfo.h).
//
// A record may name a dictionary: the package's first frames (a whole
// number of them), which every later compressed frame refers to as zstd's
// raw-content dictionary (the product's files have much in common). The
// frames are otherwise independent, so any byte range is read by
// decompressing only the frames that hold it, and the dictionary's frames
// once. A record may also say that the compressed frames went through the
// x86 branch filter (X86BranchFilter.h) before they were compressed: the
// reader undoes it after decompressing, and the dictionary is the filtered
// form of the first frames (a raw frame among them filtered by the reader).
// While the caller uses a frame, the one after it (when it is compressed
// and not at hand) is decompressed on another thread, so that reading in
// package order finds it ready. A few decompressed frames are kept (the
// reading of a listing and of files in package order meets each frame
// once), and the dictionary for as long as the package is read; raw frames
// are read where they lie.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "package/PackageData.h"
#include "platform/BackgroundWork.h"

constexpr uint32_t PACKAGE_FRAME_RAW = 0x80000000u;
// The frame size the packer writes by default.
constexpr uint32_t PACKAGE_DEFAULT_FRAME_SIZE = 8u << 20;
// How many decompressed frames the reader keeps.
constexpr size_t PACKAGE_FRAME_CACHE_SLOTS = 3;

class FramedPackageData : public PackageData {
public:
    FramedPackageData();
    ~FramedPackageData() override;
    FramedPackageData(const FramedPackageData&) = delete;
    FramedPackageData& operator=(const FramedPackageData&) = delete;

    // Reads the index of the `storedSize` bytes at `stored` (which must
    // outlive this object) for a package of `packageSize` bytes in frames of
    // `frameSize`. False when the index does not describe exactly these
    // bytes: too short, stored sizes that do not add up to the frames'
    // bytes, a raw frame whose size is not its frame's.
    // `dictionaryBytes`: the dictionary's size, a multiple of the frame
    // size below the package's size (0: none). The sizes come from a
    // record that DecodePackageInfo accepted, which bounds the frame and
    // the dictionary to 16 MiB each: memory stays within the dictionary
    // and PACKAGE_FRAME_CACHE_SLOTS frames. `x86Branches`: the compressed
    // frames are filtered.
    bool Open(const uint8_t* stored, size_t storedSize, uint64_t packageSize, uint32_t frameSize,
              uint32_t dictionaryBytes = 0, bool x86Branches = false);

    // The stored bytes were checked against the record's digest (the
    // installer does so before it reads anything): the frames' own
    // checksums are then not computed again, which takes a third off
    // decompressing in a 32-bit process. Until the next Open.
    void SetChecked(bool checked) { checked_ = checked; }

    uint64_t Size() const override { return packageSize_; }
    // Not for use by two threads at once: the frames kept are shared.
    bool ReadPieces(uint64_t offset, uint64_t size, const Piece& piece) const override;

    size_t FrameCount() const { return frameCount_; }
    size_t RawFrameCount() const;
    // How many times a frame was decompressed (for tests and benchmarks).
    // The frame being decompressed ahead counts once it is done (this waits
    // for it).
    uint64_t Decompressions() const {
        FinishAhead();
        return decompressions_;
    }

private:
    struct Slot {
        size_t frame = SIZE_MAX;
        uint64_t lastUse = 0;
        std::unique_ptr<uint8_t[]> bytes;
    };

    size_t FrameBytes(size_t frame) const;
    // The index (at `index`, which is also where the frames' bytes end).
    bool ReadIndex(const uint8_t* index, uint64_t indexAt);
    // Decompresses `frame` into `out` (its size), with the dictionary
    // when `withDictionary`, with decoder `decoder` (made already). Two
    // calls with different decoders may run at once.
    bool Decompress(size_t frame, uint8_t* out, bool withDictionary, size_t decoder) const;
    // A frame's bytes as the package holds them, for a slot: decompressed
    // (a filtered dictionary frame copied from the dictionary, which must
    // be there), the filter undone.
    bool DecompressForSlot(size_t frame, uint8_t* out, size_t decoder) const;
    bool MakeDecoders(size_t count) const;
    // The frame after `frame` decompressed on another thread into the least
    // recently used slot other than `current`, when it is worth it.
    void StartAhead(size_t frame, const Slot* current) const;
    // Waits for that work and files its frame in its slot.
    void FinishAhead() const;
    static void AheadWork(void* context);
    // The dictionary's frames, decompressed once; false when they cannot be.
    bool EnsureDictionary() const;
    // The bytes of `frame`, decompressed when it is not raw; null when the
    // frame does not decompress or no memory can be had.
    const uint8_t* Frame(size_t frame) const;

    const uint8_t* stored_ = nullptr;
    uint64_t packageSize_ = 0;
    uint32_t frameSize_ = 0;
    size_t frameCount_ = 0;
    std::vector<uint64_t> starts_;   // stored offset of each frame, and the index's
    std::vector<uint8_t> raw_;
    mutable Slot slots_[PACKAGE_FRAME_CACHE_SLOTS];
    mutable uint64_t clock_ = 0;
    mutable uint64_t decompressions_ = 0;
    mutable void* decoders_[2] = {};  // ZSTD_DCtx: the reader's, and the work ahead's
    mutable BackgroundWork ahead_;
    mutable Slot* aheadSlot_ = nullptr;  // the slot being filled in the background
    mutable size_t aheadFrame_ = 0;
    mutable bool aheadDone_ = false;
    size_t dictionaryFrames_ = 0;
    bool x86Branches_ = false;
    bool checked_ = false;
    mutable std::unique_ptr<uint8_t[]> dictionary_;
};

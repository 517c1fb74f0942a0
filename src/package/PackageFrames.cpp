/*
 * Reads a package stored as frames, each either raw or zstd-compressed, followed by an index of
 * 4-byte stored lengths. Open checks the layout and ReadIndex turns the index into start offsets.
 * ReadPieces walks a byte range frame by frame through Frame, which serves frames from a few
 * cached slots chosen by least recent use. The first dictionaryFrames_ frames are decompressed
 * once into dictionary_ and serve as a raw prefix for every later frame. After each read, the next
 * compressed frame is decompressed in the background on decoder 1 while the foreground uses
 * decoder 0; FinishAhead must run before the shared ahead state or its slot is touched.
 */
#include "package/PackageFrames.h"

#include <cstring>
#include <new>

#define ZSTD_STATIC_LINKING_ONLY  // raw-content dictionaries
#include <zstd.h>

#include "package/X86BranchFilter.h"
#include "platform/OutOfMemory.h"

namespace {

// Little-endian: the bytes 01 02 00 00 give 0x201.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

FramedPackageData::FramedPackageData() = default;

FramedPackageData::~FramedPackageData() {
    FinishAhead();
    for (void* decoder : decoders_)
        if (decoder) ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(decoder));
}

// Only the last frame can be short: with a package of 10 bytes and frames of 4, frames 0 and 1
// hold 4 bytes and frame 2 holds 2.
size_t FramedPackageData::FrameBytes(size_t frame) const {
    const uint64_t start = static_cast<uint64_t>(frame) * frameSize_;
    const uint64_t left = packageSize_ - start;
    return static_cast<size_t>(left < frameSize_ ? left : frameSize_);
}

size_t FramedPackageData::RawFrameCount() const {
    size_t count = 0;
    for (uint8_t r : raw_) count += r;
    return count;
}

// All state is cleared before any check, so a failed Open leaves an empty reader; the background
// work goes first because it writes into a slot.
bool FramedPackageData::Open(const uint8_t* stored, size_t storedSize, uint64_t packageSize,
                             uint32_t frameSize, uint32_t dictionaryBytes, bool x86Branches) {
    FinishAhead();
    stored_ = nullptr;
    x86Branches_ = x86Branches;
    checked_ = false;
    packageSize_ = 0;
    dictionaryFrames_ = 0;
    dictionary_.reset();
    frameCount_ = 0;
    starts_.clear();
    raw_.clear();
    // The kept frames go: their buffers have the size of the frames before.
    for (Slot& slot : slots_) {
        slot.frame = SIZE_MAX;
        slot.bytes.reset();
    }
    if (!stored && storedSize != 0) return false;
    if (frameSize == 0 || packageSize > 0xFFFFFFFFu) return false;
    // The dictionary must be whole frames and strictly smaller than the package, so at least one
    // frame follows it and every dictionary frame is full.
    if (dictionaryBytes % frameSize != 0 || (dictionaryBytes != 0 && dictionaryBytes >= packageSize)) return false;
    const uint64_t count = (packageSize + frameSize - 1) / frameSize;
    if (count * 4 > storedSize) return false;
    // The index fills the last count*4 bytes. With a package of 10 bytes, frames of 4 and 50
    // stored bytes, count is 3, indexAt is 38, and the three lengths must add up to exactly 38.
    const uint64_t indexAt = storedSize - count * 4;
    packageSize_ = packageSize;
    frameSize_ = frameSize;
    frameCount_ = static_cast<size_t>(count);
    if (!ReadIndex(stored + indexAt, indexAt)) {
        packageSize_ = 0;
        frameCount_ = 0;
        starts_.clear();
        raw_.clear();
        return false;
    }
    stored_ = stored;
    dictionaryFrames_ = dictionaryBytes / frameSize;
    return true;
}

bool FramedPackageData::ReadIndex(const uint8_t* index, uint64_t indexAt) {
    ZS_TRY_ALLOCATION {
        starts_.reserve(frameCount_ + 1);
        raw_.reserve(frameCount_);
        uint64_t at = 0;
        for (size_t i = 0; i < frameCount_; ++i) {
            const uint32_t entry = Get32(index + 4 * i);
            const uint32_t length = entry & ~PACKAGE_FRAME_RAW;
            const bool raw = (entry & PACKAGE_FRAME_RAW) != 0;
            // A raw frame is stored as is, so its stored length must equal the bytes it holds in
            // the package.
            if (length == 0 || (raw && length != FrameBytes(i))) return false;
            starts_.push_back(at);
            raw_.push_back(raw ? 1 : 0);
            at += length;
            // Checking the running total at each step keeps every start inside the frame area;
            // starts_ ends with one extra entry, so a frame's length is the next start minus its
            // own.
            if (at > indexAt) return false;
        }
        if (at != indexAt) return false;
        starts_.push_back(at);
    } ZS_ON_OUT_OF_MEMORY {
        return false;
    }
    return true;
}

bool FramedPackageData::MakeDecoders(size_t count) const {
    for (size_t i = 0; i < count; ++i)
        if (!decoders_[i] && !(decoders_[i] = ZSTD_createDCtx())) return false;
    return true;
}

bool FramedPackageData::Decompress(size_t frame, uint8_t* out, bool withDictionary, size_t decoderIndex) const {
    const uint8_t* source = stored_ + starts_[frame];
    const size_t expected = FrameBytes(frame);
    if (raw_[frame]) {
        std::memcpy(out, source, expected);
        return true;
    }
    ZSTD_DCtx* decoder = static_cast<ZSTD_DCtx*>(decoders_[decoderIndex]);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(decoder, ZSTD_d_forceIgnoreChecksum,
                                            checked_ ? ZSTD_d_ignoreChecksum : ZSTD_d_validateChecksum)))
        return false;
    // The dictionary holds for this frame only.
    if (withDictionary &&
        ZSTD_isError(ZSTD_DCtx_refPrefix_advanced(decoder, dictionary_.get(),
                                                  dictionaryFrames_ * static_cast<size_t>(frameSize_),
                                                  ZSTD_dct_rawContent)))
        return false;
    const size_t length = static_cast<size_t>(starts_[frame + 1] - starts_[frame]);
    // The output capacity is the frame's exact size, and anything other than exactly that many
    // bytes counts as failure.
    const size_t made = ZSTD_decompressDCtx(decoder, out, expected, source, length);
    return !ZSTD_isError(made) && made == expected;
}

bool FramedPackageData::DecompressForSlot(size_t frame, uint8_t* out, size_t decoder) const {
    // Reached only with the filter on, since Frame serves unfiltered dictionary frames directly;
    // dictionary frames are always full.
    if (frame < dictionaryFrames_) {
        // A filtered dictionary frame: its filtered form is at hand.
        std::memcpy(out, dictionary_.get() + frame * frameSize_, frameSize_);
    } else if (!Decompress(frame, out, dictionaryFrames_ != 0, decoder)) {
        return false;
    }
    // The filter is undone using the frame's offset in the package as its position.
    if (x86Branches_)
        DecodeX86Branches(out, FrameBytes(frame), static_cast<uint32_t>(static_cast<uint64_t>(frame) * frameSize_));
    return true;
}

void FramedPackageData::AheadWork(void* context) {
    const FramedPackageData& self = *static_cast<const FramedPackageData*>(context);
    // This runs on the background thread and uses decoder 1, so it never shares the foreground's
    // decoder 0; aheadDone_ is read only after Wait.
    self.aheadDone_ = self.DecompressForSlot(self.aheadFrame_, self.aheadSlot_->bytes.get(), 1);
}

void FramedPackageData::FinishAhead() const {
    if (!aheadSlot_) return;
    ahead_.Wait();
    aheadSlot_->frame = aheadDone_ ? aheadFrame_ : SIZE_MAX;
    // A failed slot gets lastUse 0, so it is the first one a miss reuses.
    aheadSlot_->lastUse = aheadDone_ ? ++clock_ : 0;
    decompressions_ += aheadDone_;
    aheadSlot_ = nullptr;
}

void FramedPackageData::StartAhead(size_t frame, const Slot* current) const {
    const size_t next = frame + 1;
    // Raw and dictionary frames need no background work.
    if (aheadSlot_ || next >= frameCount_ || next < dictionaryFrames_ || raw_[next]) return;
    // The background never builds the shared dictionary itself; it only uses one that is already
    // there.
    if (dictionaryFrames_ != 0 && !dictionary_) return;
    Slot* slot = nullptr;
    for (Slot& s : slots_) {
        if (s.frame == next) return;
        // The slot handed to the caller is never taken, so the bytes the caller is reading are not
        // overwritten.
        if (&s != current && (!slot || s.lastUse < slot->lastUse)) slot = &s;
    }
    if (!slot) return;
    if (!slot->bytes) slot->bytes.reset(new (std::nothrow) uint8_t[frameSize_]);
    if (!slot->bytes || !MakeDecoders(2)) return;
    // Marked as holding no frame, so find never returns half-written bytes.
    slot->frame = SIZE_MAX;
    aheadSlot_ = slot;
    aheadFrame_ = next;
    aheadDone_ = false;
    if (!ahead_.Start(AheadWork, const_cast<FramedPackageData*>(this))) aheadSlot_ = nullptr;
}

bool FramedPackageData::EnsureDictionary() const {
    if (dictionary_) return true;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[dictionaryFrames_ * frameSize_]);
    if (!bytes) return false;
    dictionary_ = std::move(bytes);
    for (size_t i = 0; i < dictionaryFrames_; ++i) {
        uint8_t* bytes = dictionary_.get() + i * frameSize_;
        // Dictionary frames were compressed without a prefix. On failure the buffer is dropped, so
        // a later call tries again.
        if (!MakeDecoders(1) || !Decompress(i, bytes, false, 0)) {
            dictionary_.reset();
            return false;
        }
        // Compressed dictionary frames already come out filtered; only the raw ones still need
        // encoding.
        if (!raw_[i]) ++decompressions_;
        // The packer filtered the whole dictionary, raw frames included.
        if (x86Branches_ && raw_[i]) EncodeX86Branches(bytes, frameSize_, static_cast<uint32_t>(i * frameSize_));
    }
    return true;
}

const uint8_t* FramedPackageData::Frame(size_t frame) const {
    // The dictionary holds its frames as they are, unless they are filtered.
    if (frame < dictionaryFrames_ && !x86Branches_)
        return EnsureDictionary() ? dictionary_.get() + frame * frameSize_ : nullptr;
    // A raw frame is served straight from the stored bytes, with no copy.
    if (raw_[frame]) return stored_ + starts_[frame];
    auto find = [&]() -> Slot* {
        for (Slot& slot : slots_)
            if (slot.frame == frame) return &slot;
        return nullptr;
    };
    Slot* slot = find();
    // The frame being decompressed ahead, or a miss: the work in the
    // background ends first (a miss may reuse its slot).
    if (!slot && aheadSlot_) {
        FinishAhead();
        slot = find();
    }
    if (!slot) {
        if (dictionaryFrames_ != 0 && !EnsureDictionary()) return nullptr;
        // A slot left by a failed background decompression has lastUse 0 and is chosen first.
        slot = &slots_[0];
        for (Slot& s : slots_)
            if (s.lastUse < slot->lastUse) slot = &s;
        if (!slot->bytes) {
            slot->bytes.reset(new (std::nothrow) uint8_t[frameSize_]);
            if (!slot->bytes) return nullptr;
        }
        // If decompression fails, the slot is left holding no frame rather than stale bytes.
        slot->frame = SIZE_MAX;
        if (!MakeDecoders(1) || !DecompressForSlot(frame, slot->bytes.get(), 0)) return nullptr;
        if (frame >= dictionaryFrames_) ++decompressions_;
        slot->frame = frame;
    }
    slot->lastUse = ++clock_;
    // While the caller uses this frame, the next one is decompressed on
    // another thread (when it is compressed and not at hand); its failure
    // is not this read's: it shows when that frame is read.
    StartAhead(frame, slot);
    // The pointer stays valid only until a later Frame call, which may reuse this slot.
    return slot->bytes.get();
}

bool FramedPackageData::ReadPieces(uint64_t offset, uint64_t size, const Piece& piece) const {
    if (!stored_ && frameCount_ != 0) return false;
    // Written so that offset plus size cannot overflow.
    if (offset > packageSize_ || size > packageSize_ - offset) return false;
    while (size > 0) {
        const size_t frame = static_cast<size_t>(offset / frameSize_);
        const size_t within = static_cast<size_t>(offset - static_cast<uint64_t>(frame) * frameSize_);
        const size_t available = FrameBytes(frame) - within;
        // With frames of 4, offset 6 and size 4: frame 1 gives 2 bytes from position 2, then frame
        // 2 gives its 2 bytes from position 0.
        const size_t n = static_cast<size_t>(size < available ? size : available);
        const uint8_t* bytes = Frame(frame);
        if (!bytes || !piece(bytes + within, n)) return false;
        offset += n;
        size -= n;
    }
    return true;
}

#include "package/PackageFrames.h"

#include <cstring>
#include <new>

#define ZSTD_STATIC_LINKING_ONLY  // raw-content dictionaries
#include <zstd.h>

#include "package/X86BranchFilter.h"
#include "platform/OutOfMemory.h"
#include "platform/ParallelWork.h"

namespace {

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

FramedPackageData::FramedPackageData() = default;

FramedPackageData::~FramedPackageData() {
    for (void* decoder : decoders_)
        if (decoder) ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(decoder));
}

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

bool FramedPackageData::Open(const uint8_t* stored, size_t storedSize, uint64_t packageSize,
                             uint32_t frameSize, uint32_t dictionaryBytes, bool x86Branches) {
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
    if (dictionaryBytes % frameSize != 0 || (dictionaryBytes != 0 && dictionaryBytes >= packageSize)) return false;
    const uint64_t count = (packageSize + frameSize - 1) / frameSize;
    if (count * 4 > storedSize) return false;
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
            if (length == 0 || (raw && length != FrameBytes(i))) return false;
            starts_.push_back(at);
            raw_.push_back(raw ? 1 : 0);
            at += length;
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
    const size_t made = ZSTD_decompressDCtx(decoder, out, expected, source, length);
    return !ZSTD_isError(made) && made == expected;
}

bool FramedPackageData::DecompressForSlot(size_t frame, uint8_t* out, size_t decoder) const {
    if (!Decompress(frame, out, dictionaryFrames_ != 0, decoder)) return false;
    if (x86Branches_)
        DecodeX86Branches(out, FrameBytes(frame), static_cast<uint32_t>(static_cast<uint64_t>(frame) * frameSize_));
    return true;
}

namespace {

// Frames decompressed side by side into slots, each with its own decoder.
struct FrameWork {
    const FramedPackageData* data;
    size_t frames[2];
    uint8_t* outs[2];
    bool done[2];
};

}  // namespace

void FramedPackageData::DecompressWork(void* context, size_t index) {
    FrameWork& work = *static_cast<FrameWork*>(context);
    work.done[index] = work.data->DecompressForSlot(work.frames[index], work.outs[index], index);
}

bool FramedPackageData::EnsureDictionary() const {
    if (dictionary_) return true;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[dictionaryFrames_ * frameSize_]);
    if (!bytes) return false;
    dictionary_ = std::move(bytes);
    for (size_t i = 0; i < dictionaryFrames_; ++i) {
        uint8_t* bytes = dictionary_.get() + i * frameSize_;
        if (!MakeDecoders(1) || !Decompress(i, bytes, false, 0)) {
            dictionary_.reset();
            return false;
        }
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
    if (raw_[frame]) return stored_ + starts_[frame];
    Slot* victim = &slots_[0];
    for (Slot& slot : slots_) {
        if (slot.frame == frame) {
            slot.lastUse = ++clock_;
            return slot.bytes.get();
        }
        if (slot.lastUse < victim->lastUse) victim = &slot;
    }
    if (dictionaryFrames_ != 0 && !EnsureDictionary()) return nullptr;
    if (!victim->bytes) {
        victim->bytes.reset(new (std::nothrow) uint8_t[frameSize_]);
        if (!victim->bytes) return nullptr;
    }
    victim->frame = SIZE_MAX;
    // The next frame goes to the least recently used of the other slots,
    // when it is compressed and not at hand and this one is decompressed
    // too (a filtered dictionary frame is copied: nothing to do beside).
    // Its failure is not this read's: it shows when the frame is read.
    const size_t next = frame + 1;
    Slot* ahead = nullptr;
    if (frame >= dictionaryFrames_ && next < frameCount_ && !raw_[next]) {
        for (Slot& slot : slots_) {
            if (slot.frame == next) {
                ahead = nullptr;
                break;
            }
            if (&slot != victim && (!ahead || slot.lastUse < ahead->lastUse)) ahead = &slot;
        }
        if (ahead && !ahead->bytes) ahead->bytes.reset(new (std::nothrow) uint8_t[frameSize_]);
        if (ahead && !ahead->bytes) ahead = nullptr;
    }
    FrameWork work = {this, {frame, next}, {victim->bytes.get(), ahead ? ahead->bytes.get() : nullptr}, {false, false}};
    if (frame < dictionaryFrames_) {
        // A filtered dictionary frame: its filtered form is at hand.
        std::memcpy(victim->bytes.get(), dictionary_.get() + frame * frameSize_, frameSize_);
        DecodeX86Branches(victim->bytes.get(), frameSize_, static_cast<uint32_t>(frame * frameSize_));
        work.done[0] = true;
    } else if (MakeDecoders(ahead ? 2 : 1)) {
        if (ahead) {
            RunParallelWork(2, DecompressWork, &work);
        } else {
            DecompressWork(&work, 0);
        }
    } else if (MakeDecoders(1)) {
        DecompressWork(&work, 0);
    }
    decompressions_ += (work.done[0] && frame >= dictionaryFrames_) + work.done[1];
    if (ahead) {
        ahead->frame = work.done[1] ? next : SIZE_MAX;
        ahead->lastUse = work.done[1] ? ++clock_ : 0;
    }
    if (!work.done[0]) return nullptr;
    victim->frame = frame;
    victim->lastUse = ++clock_;
    return victim->bytes.get();
}

bool FramedPackageData::ReadPieces(uint64_t offset, uint64_t size, const Piece& piece) const {
    if (!stored_ && frameCount_ != 0) return false;
    if (offset > packageSize_ || size > packageSize_ - offset) return false;
    while (size > 0) {
        const size_t frame = static_cast<size_t>(offset / frameSize_);
        const size_t within = static_cast<size_t>(offset - static_cast<uint64_t>(frame) * frameSize_);
        const size_t available = FrameBytes(frame) - within;
        const size_t n = static_cast<size_t>(size < available ? size : available);
        const uint8_t* bytes = Frame(frame);
        if (!bytes || !piece(bytes + within, n)) return false;
        offset += n;
        size -= n;
    }
    return true;
}

#pragma once
// Writes a package in the compressed form that PackageFrames.h describes,
// as a stream: the package's bytes go in (it is a PackageSink, so the
// package writer can write straight into it), the frames and at last the
// index go out to another sink. Each frame is compressed with zstd and
// stored raw when that does not make it smaller, so data that does not
// compress grows by its index alone (4 bytes a frame). The first frames
// (8 MiB by default) serve the later ones as their dictionary. Frames are
// compressed on several threads at once; memory holds at most two frames
// a thread and the dictionary. (The packer's; native only.)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "package/PackageFrames.h"
#include "package/PackageWriter.h"

struct FrameWriterOptions {
    uint32_t frameSize = PACKAGE_DEFAULT_FRAME_SIZE;
    int level = 19;       // zstd's compression level
    unsigned threads = 2;  // frames compressed at once
    // The package's first bytes (whole frames) that every later frame may
    // refer to; 0 for none.
    uint32_t dictionaryBytes = 8u << 20;
    // Compressed frames go through the x86 branch filter (X86BranchFilter.h)
    // first; the record must then say so. (The packer turns it on.)
    bool x86Branches = false;
};

class PackageFrameWriter : public PackageSink {
public:
    PackageFrameWriter(PackageSink& out, const FrameWriterOptions& options);
    ~PackageFrameWriter() override;
    PackageFrameWriter(const PackageFrameWriter&) = delete;
    PackageFrameWriter& operator=(const PackageFrameWriter&) = delete;

    bool Write(const void* data, size_t size) override;
    // Writes what is left and the index. False when compressing or the
    // output failed (then, and after any failed Write, everything fails).
    bool Finish();

    uint64_t PackageSize() const { return packageSize_; }
    uint64_t StoredSize() const { return storedSize_; }
    size_t FrameCount() const { return index_.size(); }
    size_t RawFrameCount() const;
    // Whether compressed frames were filtered, as the record must say.
    bool X86Branches() const { return options_.x86Branches; }
    // The bytes of the package's start that later frames refer to, as the
    // record must say: 0 when no frame refers to them.
    uint32_t DictionaryBytes() const {
        return usedDictionary_ ? dictionaryFrames_ * options_.frameSize : 0;
    }

private:
    struct Job;
    bool Flush();
    bool BuildDictionary();
    bool Emit(const void* data, size_t size);

    PackageSink& out_;
    FrameWriterOptions options_;
    std::vector<std::unique_ptr<Job>> jobs_;
    size_t filled_ = 0;  // jobs holding a whole frame, and the one being filled
    std::vector<uint32_t> index_;
    uint64_t packageSize_ = 0;
    uint64_t storedSize_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    uint32_t dictionaryFrames_ = 0;
    std::vector<uint8_t> dictionary_;
    void* cdict_ = nullptr;  // ZSTD_CDict of dictionary_
    unsigned windowLog_ = 0;  // of the frames that refer to it
    bool usedDictionary_ = false;
};

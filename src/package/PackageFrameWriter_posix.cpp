#include "package/PackageFrameWriter.h"

#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#define ZSTD_STATIC_LINKING_ONLY  // raw-content dictionaries
#include <zstd.h>

#include "package/PackageFrames.h"
#include "package/X86BranchFilter.h"

namespace {
constexpr int kProbeLevel = 1;
}

struct PackageFrameWriter::Job {
    std::unique_ptr<uint8_t[]> input;
    size_t size = 0;
    std::unique_ptr<uint8_t[]> output;
    size_t capacity = 0;
    size_t compressed = 0;  // 0: store raw
    int worth = -1;         // the fast pass's answer for this frame; -1 not asked yet
    ZSTD_CCtx* context = nullptr;

    ~Job() {
        if (context) ZSTD_freeCCtx(context);
    }
    // Data that a fast pass cannot shrink by a fiftieth (random bytes,
    // archives, media) is stored raw at once: the strong levels would
    // spend a hundred times as long to find as little. Asked once a frame.
    bool WorthCompressing(int level) {
        if (worth < 0 && level <= kProbeLevel) worth = 1;
        if (worth < 0) {
            const size_t probe = ZSTD_compressCCtx(context, output.get(), capacity, input.get(), size, kProbeLevel);
            worth = !ZSTD_isError(probe) && probe < size - size / 50;
        }
        return worth != 0;
    }
    // `dictionary`: the package's first frames, which frames after them may
    // refer to (null for those first frames themselves). `position`: the
    // frame's offset in the package, for the branch filter; a frame stored
    // raw keeps its bytes as they came.
    void Compress(int level, const ZSTD_CDict* dictionary, unsigned windowLog, bool x86Branches, uint32_t position) {
        compressed = 0;
        if (!WorthCompressing(level)) return;
        if (x86Branches) EncodeX86Branches(input.get(), size, position);
        CompressFiltered(level, dictionary, windowLog);
        if (x86Branches && compressed == 0) DecodeX86Branches(input.get(), size, position);
    }
    void CompressFiltered(int level, const ZSTD_CDict* dictionary, unsigned windowLog) {
        // Each frame carries zstd's checksum of its bytes: a damaged frame
        // fails to decompress rather than giving other bytes, even where
        // nobody checked the package's digest first.
        ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
        if (ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1)) ||
            ZSTD_isError(ZSTD_CCtx_refCDict(context, dictionary)) ||
            (dictionary && ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, static_cast<int>(windowLog)))))
            return;
        const size_t made = ZSTD_compress2(context, output.get(), capacity, input.get(), size);
        if (!ZSTD_isError(made) && made < size) compressed = made;
    }
};

PackageFrameWriter::PackageFrameWriter(PackageSink& out, const FrameWriterOptions& options)
    : out_(out), options_(options) {
    if (options_.threads == 0) options_.threads = 1;
    if (options_.frameSize == 0) options_.frameSize = PACKAGE_DEFAULT_FRAME_SIZE;
    dictionaryFrames_ = options_.dictionaryBytes / options_.frameSize;
    try {
        dictionary_.reserve(static_cast<size_t>(dictionaryFrames_) * options_.frameSize);
        for (unsigned i = 0; i < options_.threads; ++i) {
            std::unique_ptr<Job> job(new Job);
            job->input.reset(new uint8_t[options_.frameSize]);
            job->capacity = ZSTD_compressBound(options_.frameSize);
            job->output.reset(new uint8_t[job->capacity]);
            job->context = ZSTD_createCCtx();
            if (!job->context) throw std::bad_alloc();
            jobs_.push_back(std::move(job));
        }
    } catch (const std::bad_alloc&) {
        jobs_.clear();
        failed_ = true;
    }
}

PackageFrameWriter::~PackageFrameWriter() {
    if (cdict_) ZSTD_freeCDict(static_cast<ZSTD_CDict*>(cdict_));
}

// The first frames become the dictionary of the later ones once they are
// all there: a product's files have much in common (the same runtime in
// every executable), and a frame can then refer to what the first frames
// hold instead of storing it again.
bool PackageFrameWriter::BuildDictionary() {
    if (cdict_ || dictionaryFrames_ == 0) return true;
    const size_t size = dictionary_.size();
    // The later frames are filtered before they are compressed, so the
    // dictionary they refer to is too.
    if (options_.x86Branches)
        for (size_t at = 0; at < size; at += options_.frameSize)
            EncodeX86Branches(dictionary_.data() + at, std::min<size_t>(options_.frameSize, size - at),
                              static_cast<uint32_t>(at));
    // A window that reaches from a frame's end back over the whole dictionary.
    ZSTD_compressionParameters parameters = ZSTD_getCParams(options_.level, options_.frameSize, size);
    unsigned windowLog = 10;
    while ((static_cast<uint64_t>(1) << windowLog) < static_cast<uint64_t>(size) + options_.frameSize) ++windowLog;
    if (parameters.windowLog < windowLog) parameters.windowLog = windowLog;
    windowLog_ = parameters.windowLog;
    ZSTD_CDict* cdict = ZSTD_createCDict_advanced(dictionary_.data(), size, ZSTD_dlm_byRef, ZSTD_dct_rawContent,
                                                  parameters, ZSTD_defaultCMem);
    if (!cdict) return false;
    cdict_ = cdict;
    return true;
}

size_t PackageFrameWriter::RawFrameCount() const {
    size_t count = 0;
    for (uint32_t entry : index_) count += (entry & PACKAGE_FRAME_RAW) ? 1 : 0;
    return count;
}

bool PackageFrameWriter::Emit(const void* data, size_t size) {
    if (!out_.Write(data, size)) return false;
    storedSize_ += size;
    return true;
}

// Compresses the frames that are full (and a last short one at the end),
// on a thread each, and writes them in order.
bool PackageFrameWriter::Flush() {
    size_t count = filled_;
    if (count < jobs_.size() && jobs_[count]->size > 0) ++count;
    if (count == 0) return true;
    const size_t first = index_.size();
    // Frames after the dictionary's refer to it, once all its frames are
    // here. Dictionary frames that do not compress (random bytes) would not
    // help the later ones either: then there is none, and no time goes into
    // preparing it. (Those in this flush are asked by the fast pass.)
    const bool later = dictionaryFrames_ != 0 && first + count > dictionaryFrames_;
    if (later && !cdict_) {
        bool allRaw = true;
        for (size_t i = 0; i < dictionaryFrames_ && allRaw; ++i)
            allRaw = i < first ? (index_[i] & PACKAGE_FRAME_RAW) != 0 : !jobs_[i - first]->WorthCompressing(options_.level);
        if (allRaw) {
            dictionaryFrames_ = 0;
            std::vector<uint8_t>().swap(dictionary_);
        } else if (!BuildDictionary()) {
            return false;
        }
    }
    auto compress = [&](size_t i) {
        const ZSTD_CDict* dictionary = first + i >= dictionaryFrames_ ? static_cast<const ZSTD_CDict*>(cdict_) : nullptr;
        const uint32_t position = static_cast<uint32_t>((first + i) * static_cast<uint64_t>(options_.frameSize));
        jobs_[i]->Compress(options_.level, dictionary, windowLog_, options_.x86Branches, position);
    };
    std::vector<std::thread> helpers;
    try {
        for (size_t i = 1; i < count; ++i) helpers.emplace_back([&compress, i] { compress(i); });
    } catch (const std::system_error&) {
        // No thread to spare: the rest is compressed here.
    }
    compress(0);
    for (size_t i = helpers.size() + 1; i < count; ++i) compress(i);
    for (std::thread& t : helpers) t.join();
    if (cdict_) usedDictionary_ = true;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        Job& job = *jobs_[i];
        if (job.compressed != 0) {
            ok = Emit(job.output.get(), job.compressed);
            index_.push_back(static_cast<uint32_t>(job.compressed));
        } else {
            ok = Emit(job.input.get(), job.size);
            index_.push_back(static_cast<uint32_t>(job.size) | PACKAGE_FRAME_RAW);
        }
        job.size = 0;
        job.worth = -1;
    }
    filled_ = 0;
    return ok;
}

bool PackageFrameWriter::Write(const void* data, size_t size) {
    if (failed_ || finished_) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        Job& job = *jobs_[filled_];
        const size_t n = std::min<size_t>(size, options_.frameSize - job.size);
        std::memcpy(job.input.get() + job.size, bytes, n);
        // The package's first bytes are kept as the later frames' dictionary.
        const size_t dictionaryBytes = static_cast<size_t>(dictionaryFrames_) * options_.frameSize;
        if (dictionary_.size() < dictionaryBytes) {
            const size_t take = std::min(n, dictionaryBytes - dictionary_.size());
            dictionary_.insert(dictionary_.end(), bytes, bytes + take);
        }
        job.size += n;
        packageSize_ += n;
        bytes += n;
        size -= n;
        if (job.size == options_.frameSize && ++filled_ == jobs_.size() && !Flush()) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool PackageFrameWriter::Finish() {
    if (failed_ || finished_) return false;
    finished_ = true;
    if (!Flush()) return false;
    std::vector<uint8_t> index(index_.size() * 4);
    for (size_t i = 0; i < index_.size(); ++i)
        for (int b = 0; b < 4; ++b) index[4 * i + b] = static_cast<uint8_t>(index_[i] >> (8 * b));
    return index.empty() || Emit(index.data(), index.size());
}

#pragma once
// Builds an installer: a copy of the stub executable whose resource tree
// holds the stub's own resources plus the package. The stub's sections
// and headers are copied unchanged except for what the new tree needs:
// the new resource section (replacing the stub's resource section when it
// is the image's last, otherwise added after all others), the resource
// directory entry, the section count, the image size and the checksum.
// Bytes after the sections' data (a symbol table) move behind the new
// section, their header pointer with them. A signature cannot survive the
// change and is dropped.
//
// Use: Begin with the stub's bytes, stream the package into Payload(),
// then Finish. Only the headers and the resource tables are held in
// memory; the package goes straight to the output.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ResultCode.h"
#include "package/PackageWriter.h"
#include "pe/PeImage.h"
#include "pe/PeResourceLayout.h"

// Where the installer goes: appends, and reading and rewriting bytes
// already written (the headers are completed at the end, and the checksum
// covers the whole file). Each answers false when it could not do all.
class PeOutput {
public:
    virtual ~PeOutput() = default;
    virtual bool Append(const void* data, size_t size) = 0;
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    virtual bool ReadAt(uint64_t offset, void* data, size_t size) = 0;
};

enum class PeBuildProblem {
    None,
    NotAnImage,        // the stub is not a PE32 or PE32+ executable
    DamagedResources,  // its resource tree points outside its sections
    NoRoom,            // no free slot for another section header
    TooLarge,          // the installer would not fit below 4 GiB
    TooLargeFor32Bit,  // a 32-bit process could not load the installer
    OutputFailed,      // the output refused a write or read
};

class PeResourceWriter {
public:
    explicit PeResourceWriter(PeOutput& out);

    // Reads the stub (which must stay readable until Finish), and writes
    // everything that comes before the package. ERR_BAD_DATA, ERR_FAILED
    // or ERR_BUFFER_TOO_SMALL; Problem() says which case it was.
    ResultCode Begin(const uint8_t* stub, size_t stubSize);

    // A change of the stub's resource tree, made by Begin before the tree
    // is laid out (new version information, another icon). Leaves it adds
    // hold their bytes in memory that must stay valid until Finish.
    void SetTreeEdit(std::function<void(PeResourceDirectory&)> edit) { edit_ = std::move(edit); }

    // The package's bytes, in order. A write fails once the installer would
    // outgrow 4 GiB (a 32-bit stub: once its image would reach
    // PE32_IMAGE_END_LIMIT, see MaxImageSize) or the output fails.
    PackageSink& Payload() { return payload_; }

    // Writes again the bytes of a leaf that the tree edit added from memory
    // at `memory`, which the caller has changed since Begin (a record whose
    // values are known only once the package is written). Its size must
    // not have changed. ERR_NOT_FOUND for no such leaf.
    ResultCode RewriteMemoryLeaf(const uint8_t* memory);

    // Completes the section, the headers and the checksum.
    ResultCode Finish();

    PeBuildProblem Problem() const { return problem_; }
    // The largest image (SizeOfImage) this stub's installer may have: for
    // a 32-bit stub what still ends below PE32_IMAGE_END_LIMIT at its image
    // base, else 4 GiB. Valid after Begin.
    uint64_t MaxImageSize() const;
    // Whether the stub's resource section was replaced (rather than a
    // section added after the others) and whether a signature was dropped.
    bool ReplacedSection() const { return replace_; }
    bool DroppedSignature() const { return droppedSignature_; }

private:
    class PayloadSink : public PackageSink {
    public:
        explicit PayloadSink(PeResourceWriter& owner) : owner_(owner) {}
        bool Write(const void* data, size_t size) override;

    private:
        PeResourceWriter& owner_;
    };

    ResultCode Fail(PeBuildProblem problem, ResultCode rc);
    bool AppendZeros(uint64_t count);
    bool CopyStub(uint64_t from, uint64_t to);
    ResultCode PlanSection(const uint8_t* stub, size_t stubSize, uint64_t& keepEnd);

    PeOutput& out_;
    PayloadSink payload_;
    std::function<void(PeResourceDirectory&)> edit_;
    PeImage image_;
    PeResourceLayout layout_;
    const uint8_t* stub_ = nullptr;
    std::vector<uint8_t> headers_;
    uint64_t written_ = 0;
    uint64_t payloadSize_ = 0;
    uint32_t sectionIndex_ = 0;   // slot of the new section header
    uint32_t sectionRva_ = 0;
    uint64_t sectionOffset_ = 0;  // file offset of the new section
    uint32_t replacedRawSize_ = 0;
    uint64_t tailStart_ = 0;      // the stub's bytes after its sections' data,
    uint64_t tailEnd_ = 0;        // written again after the new section
    bool replace_ = false;
    bool droppedSignature_ = false;
    bool begun_ = false;
    PeBuildProblem problem_ = PeBuildProblem::None;
};

// The image checksum of `size` bytes of `out` whose checksum field (at
// `checksumOffset`) is zero. False when reading fails.
bool ComputePeChecksum(PeOutput& out, uint64_t size, uint32_t& checksum);

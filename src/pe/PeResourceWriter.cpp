#include "pe/PeResourceWriter.h"

#include <algorithm>
#include <cstring>

#include "package/PackageResource.h"

namespace {

constexpr uint64_t kLimit = 0xFFFFFFFFull;
constexpr size_t kChunk = 64 * 1024;
// Initialised data, readable: the flags a linker gives a resource section.
constexpr uint32_t kResourceSectionFlags = 0x40000040u;
// A signature is stored at the end of the file, padded to 8 bytes.
constexpr uint64_t kSignatureAlignment = 8;
// The new section's data starts on a page of the file: a loader can then
// map the package from the file (Wine maps a section only when its file
// offset is a multiple of the page size, and reads it into private memory
// otherwise). A page is a multiple of every usual file alignment.
constexpr uint64_t kPageSize = 4096;

uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

uint64_t VirtualEnd(const PeSection& s) {
    return static_cast<uint64_t>(s.virtualAddress) + (s.virtualSize != 0 ? s.virtualSize : s.rawSize);
}

}  // namespace

PeResourceWriter::PeResourceWriter(PeOutput& out) : out_(out), payload_(*this) {}

ResultCode PeResourceWriter::Fail(PeBuildProblem problem, ResultCode rc) {
    if (problem_ == PeBuildProblem::None) problem_ = problem;
    return rc;
}

bool PeResourceWriter::AppendZeros(uint64_t count) {
    static const uint8_t zeros[4096] = {};
    while (count > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof zeros));
        if (!out_.Append(zeros, n)) return false;
        written_ += n;
        count -= n;
    }
    return true;
}

bool PeResourceWriter::CopyStub(uint64_t from, uint64_t to) {
    while (from < to) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, kChunk));
        if (!out_.Append(stub_ + from, n)) return false;
        written_ += n;
        from += n;
    }
    return true;
}

// Chooses where the new resource section goes, up to where the stub's
// bytes are kept in place, and which of its bytes move behind the section.
ResultCode PeResourceWriter::PlanSection(const uint8_t* stub, size_t stubSize, uint64_t& keepEnd) {
    uint64_t rawEnd = image_.sizeOfHeaders;
    uint64_t virtualEnd = 0;
    for (const PeSection& s : image_.sections) {
        if (s.rawSize != 0) {
            if (static_cast<uint64_t>(s.rawOffset) + s.rawSize > stubSize)
                return Fail(PeBuildProblem::NotAnImage, ERR_BAD_DATA);
            rawEnd = std::max<uint64_t>(rawEnd, static_cast<uint64_t>(s.rawOffset) + s.rawSize);
        }
        virtualEnd = std::max(virtualEnd, VirtualEnd(s));
    }
    if (image_.sizeOfHeaders > stubSize) return Fail(PeBuildProblem::NotAnImage, ERR_BAD_DATA);

    // The signature (the certificate table's "address" is a file offset)
    // normally closes the file; then its bytes go with it.
    uint64_t contentEnd = stubSize;
    PeDataDirectory security = image_.Directory(PE_DIRECTORY_SECURITY);
    if (security.address != 0 || security.size != 0) {
        droppedSignature_ = true;
        uint64_t signatureEnd = static_cast<uint64_t>(security.address) + security.size;
        if (security.address >= rawEnd && security.address <= stubSize &&
            AlignUp(signatureEnd, kSignatureAlignment) >= stubSize)
            contentEnd = security.address;
    }
    // What follows the sections' data (the symbol table of an unstripped
    // stub) moves behind the new section: the section's data must follow
    // the others' directly, as tools that lay the file out in memory by its
    // sections expect its data at a file offset below its address.
    tailStart_ = std::min(rawEnd, contentEnd);
    tailEnd_ = contentEnd;

    // The stub's resource section is rewritten in place when the tree fills
    // it from its start and it is the image's last section, in memory and
    // in the file.
    uint32_t resourceRva = image_.Directory(PE_DIRECTORY_RESOURCE).address;
    size_t count = image_.sections.size();
    if (resourceRva != 0 && count > 0) {
        const PeSection& last = image_.sections[count - 1];
        if (last.virtualAddress == resourceRva && VirtualEnd(last) == virtualEnd &&
            static_cast<uint64_t>(last.rawOffset) + last.rawSize == rawEnd &&
            last.rawOffset >= image_.sizeOfHeaders && last.rawOffset % image_.fileAlignment == 0) {
            bool lastInFile = true;
            for (size_t i = 0; i + 1 < count; ++i) {
                const PeSection& s = image_.sections[i];
                if (s.rawSize != 0 && static_cast<uint64_t>(s.rawOffset) + s.rawSize > last.rawOffset)
                    lastInFile = false;
            }
            if (lastInFile) {
                replace_ = true;
                sectionIndex_ = static_cast<uint32_t>(count - 1);
                sectionRva_ = last.virtualAddress;
                replacedRawSize_ = last.rawSize;
                keepEnd = last.rawOffset;
                sectionOffset_ = AlignUp(keepEnd, std::max<uint64_t>(image_.fileAlignment, kPageSize));
                return RESULT_OK;
            }
        }
    }

    // Otherwise a section is added after all others. Its header takes the
    // slot after the table, which must be free padding inside the headers.
    uint64_t slot = image_.sectionTableOffset + PE_SECTION_HEADER_SIZE * count;
    uint64_t firstRaw = image_.sizeOfHeaders;
    for (const PeSection& s : image_.sections)
        if (s.rawSize != 0) firstRaw = std::min<uint64_t>(firstRaw, s.rawOffset);
    if (count >= 0xFFFF || slot + PE_SECTION_HEADER_SIZE > firstRaw)
        return Fail(PeBuildProblem::NoRoom, ERR_FAILED);
    for (uint64_t i = slot; i < slot + PE_SECTION_HEADER_SIZE; ++i)
        if (stub[i] != 0) return Fail(PeBuildProblem::NoRoom, ERR_FAILED);
    sectionIndex_ = static_cast<uint32_t>(count);
    uint64_t rva = AlignUp(std::max<uint64_t>(virtualEnd, image_.sizeOfHeaders), image_.sectionAlignment);
    if (rva > kLimit) return Fail(PeBuildProblem::TooLarge, ERR_BUFFER_TOO_SMALL);
    sectionRva_ = static_cast<uint32_t>(rva);
    keepEnd = tailStart_;
    sectionOffset_ = AlignUp(keepEnd, std::max<uint64_t>(image_.fileAlignment, kPageSize));
    return RESULT_OK;
}

ResultCode PeResourceWriter::Begin(const uint8_t* stub, size_t stubSize) {
    if (begun_) return Fail(PeBuildProblem::OutputFailed, ERR_INVALID_PARAMETER);
    begun_ = true;
    stub_ = stub;
    if (ParsePeImage(stub, stubSize, image_) != RESULT_OK)
        return Fail(PeBuildProblem::NotAnImage, ERR_BAD_DATA);
    if (image_.dataDirectoryCount <= PE_DIRECTORY_RESOURCE) return Fail(PeBuildProblem::NoRoom, ERR_FAILED);
    PeResourceDirectory root;
    if (ReadPeResources(stub, stubSize, image_, root) != RESULT_OK)
        return Fail(PeBuildProblem::DamagedResources, ERR_BAD_DATA);
    if (edit_) edit_(root);
    PutPayloadResource(root, PACKAGE_RESOURCE_TYPE, PACKAGE_RESOURCE_NAME, 0);

    uint64_t keepEnd = 0;
    ResultCode rc = PlanSection(stub, stubSize, keepEnd);
    if (rc != RESULT_OK) return rc;
    rc = LayOutPeResources(root, sectionRva_, layout_);
    if (rc != RESULT_OK) return Fail(PeBuildProblem::TooLarge, rc);

    // The headers as they will be, but for the sizes that wait for the
    // package; they are written again at the end.
    headers_.assign(stub, stub + image_.sizeOfHeaders);
    uint8_t* h = headers_.data();
    uint8_t* section = h + image_.sectionTableOffset + PE_SECTION_HEADER_SIZE * sectionIndex_;
    std::memset(section, 0, PE_SECTION_HEADER_SIZE);
    std::memcpy(section, ".rsrc", 5);
    PeWrite32(section + 12, sectionRva_);
    PeWrite32(section + 20, static_cast<uint32_t>(sectionOffset_));
    PeWrite32(section + 36, kResourceSectionFlags);
    PeWrite16(h + image_.fileHeaderOffset + 2, static_cast<uint16_t>(sectionIndex_ + 1));
    if (!replace_ && image_.Directory(PE_DIRECTORY_RESOURCE).address != 0) {
        // The stub's old tree stays where it is, unused. Renamed, so that
        // tools that look for the resource section by name find the new one.
        uint32_t oldRva = image_.Directory(PE_DIRECTORY_RESOURCE).address;
        for (size_t i = 0; i < image_.sections.size(); ++i) {
            const PeSection& s = image_.sections[i];
            if (std::memcmp(s.name, ".rsrc\0\0\0", 8) == 0 && oldRva >= s.virtualAddress &&
                oldRva < VirtualEnd(s))
                std::memcpy(h + image_.sectionTableOffset + PE_SECTION_HEADER_SIZE * i, ".oldrsrc", 8);
        }
    }
    PeWrite32(h + image_.DirectoryOffset(PE_DIRECTORY_RESOURCE), sectionRva_);
    if (image_.dataDirectoryCount > PE_DIRECTORY_SECURITY) {
        PeWrite32(h + image_.DirectoryOffset(PE_DIRECTORY_SECURITY), 0);
        PeWrite32(h + image_.DirectoryOffset(PE_DIRECTORY_SECURITY) + 4, 0);
    }
    PeWrite32(h + image_.checksumOffset, 0);

    if (!out_.Append(headers_.data(), headers_.size())) return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
    written_ = headers_.size();
    if (!CopyStub(written_, keepEnd) || !AppendZeros(sectionOffset_ - written_) ||
        !out_.Append(layout_.head.data(), layout_.head.size()))
        return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
    written_ += layout_.head.size();
    for (const PeResourceCopy& c : layout_.copies) {
        bool copied = AppendZeros(sectionOffset_ + c.sectionOffset - written_);
        if (copied && c.memory) {
            copied = out_.Append(c.memory, c.size);
            written_ += c.size;
        } else if (copied) {
            copied = CopyStub(c.sourceOffset, c.sourceOffset + c.size);
        }
        if (!copied) return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
    }
    if (!AppendZeros(sectionOffset_ + layout_.payloadOffset - written_))
        return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
    return RESULT_OK;
}

bool PeResourceWriter::PayloadSink::Write(const void* data, size_t size) {
    PeResourceWriter& w = owner_;
    if (!w.begun_ || w.problem_ != PeBuildProblem::None) return false;
    // The image, section alignment included, must stay addressable.
    uint64_t end = static_cast<uint64_t>(w.sectionRva_) + w.layout_.payloadOffset + w.payloadSize_ + size;
    if (AlignUp(end, w.image_.sectionAlignment) > kLimit) {
        w.Fail(PeBuildProblem::TooLarge, ERR_BUFFER_TOO_SMALL);
        return false;
    }
    if (AlignUp(end, w.image_.sectionAlignment) > w.MaxImageSize()) {
        w.Fail(PeBuildProblem::TooLargeFor32Bit, ERR_BUFFER_TOO_SMALL);
        return false;
    }
    if (size != 0 && !w.out_.Append(data, size)) {
        w.Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
        return false;
    }
    w.payloadSize_ += size;
    w.written_ += size;
    return true;
}

uint64_t PeResourceWriter::MaxImageSize() const {
    if (image_.is64) return kLimit;
    return image_.imageBase < PE32_IMAGE_END_LIMIT ? PE32_IMAGE_END_LIMIT - image_.imageBase : 0;
}

ResultCode PeResourceWriter::RewriteMemoryLeaf(const uint8_t* memory) {
    if (!begun_ || problem_ != PeBuildProblem::None) return ERR_FAILED;
    for (const PeResourceCopy& c : layout_.copies) {
        if (c.memory != memory || !memory) continue;
        if (!out_.WriteAt(sectionOffset_ + c.sectionOffset, c.memory, c.size))
            return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
        return RESULT_OK;
    }
    return ERR_NOT_FOUND;
}

ResultCode PeResourceWriter::Finish() {
    if (!begun_) return Fail(PeBuildProblem::OutputFailed, ERR_INVALID_PARAMETER);
    if (problem_ != PeBuildProblem::None)
        return problem_ == PeBuildProblem::TooLarge || problem_ == PeBuildProblem::TooLargeFor32Bit
                   ? ERR_BUFFER_TOO_SMALL
                   : ERR_FAILED;
    uint64_t sectionSize = layout_.payloadOffset + payloadSize_;
    uint64_t rawSize = AlignUp(sectionSize, image_.fileAlignment);
    uint64_t imageSize = AlignUp(sectionRva_ + sectionSize, image_.sectionAlignment);
    if (imageSize > kLimit || rawSize > kLimit || payloadSize_ > kLimit)
        return Fail(PeBuildProblem::TooLarge, ERR_BUFFER_TOO_SMALL);
    if (!AppendZeros(sectionOffset_ + rawSize - written_)) return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
    uint64_t tailAt = written_;
    if (!CopyStub(tailStart_, tailEnd_)) return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
    if (written_ > kLimit) return Fail(PeBuildProblem::TooLarge, ERR_BUFFER_TOO_SMALL);

    SetPayloadSize(layout_, static_cast<uint32_t>(payloadSize_));
    uint8_t* h = headers_.data();
    uint8_t* section = h + image_.sectionTableOffset + PE_SECTION_HEADER_SIZE * sectionIndex_;
    PeWrite32(section + 8, static_cast<uint32_t>(sectionSize));
    PeWrite32(section + 16, static_cast<uint32_t>(rawSize));
    PeWrite32(h + image_.DirectoryOffset(PE_DIRECTORY_RESOURCE) + 4, static_cast<uint32_t>(sectionSize));
    uint8_t* symbols = h + image_.fileHeaderOffset + 8;
    uint32_t symbolTable = PeRead32(symbols);
    if (symbolTable != 0 && symbolTable >= tailStart_ && symbolTable < tailEnd_)
        PeWrite32(symbols, static_cast<uint32_t>(symbolTable - tailStart_ + tailAt));
    PeWrite32(h + image_.optionalHeaderOffset + PE_OPT_SIZE_OF_IMAGE, static_cast<uint32_t>(imageSize));
    uint64_t initialized = image_.sizeOfInitializedData >= replacedRawSize_
                               ? image_.sizeOfInitializedData - replacedRawSize_ + rawSize
                               : rawSize;
    PeWrite32(h + image_.optionalHeaderOffset + PE_OPT_SIZE_OF_INITIALIZED_DATA,
              static_cast<uint32_t>(std::min(initialized, kLimit)));
    if (!out_.WriteAt(sectionOffset_, layout_.head.data(), layout_.head.size()) ||
        !out_.WriteAt(0, headers_.data(), headers_.size()))
        return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);

    uint32_t checksum = 0;
    uint8_t field[4];
    if (!ComputePeChecksum(out_, written_, checksum)) return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
    PeWrite32(field, checksum);
    if (!out_.WriteAt(image_.checksumOffset, field, sizeof field)) return Fail(PeBuildProblem::OutputFailed, ERR_FAILED);
    return RESULT_OK;
}

bool ComputePeChecksum(PeOutput& out, uint64_t size, uint32_t& checksum) {
    // The 16-bit words of the file summed with the carry folded back in,
    // plus the file's length.
    std::vector<uint8_t> buffer(kChunk);
    uint64_t sum = 0;
    for (uint64_t at = 0; at < size;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(size - at, kChunk));
        if (!out.ReadAt(at, buffer.data(), n)) return false;
        // Only the file's last piece can be odd; it ends with a zero byte.
        size_t even = n + n % 2;
        if (even != n) buffer[n] = 0;
        for (size_t i = 0; i < even; i += 2) {
            sum += PeRead16(buffer.data() + i);
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        at += n;
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    checksum = static_cast<uint32_t>(sum + size);
    return true;
}

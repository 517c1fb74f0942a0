/*
 * Builds a package block in one forward pass over a PackageSink. File bytes go out as they arrive,
 * while each open directory's records wait in a Level on levels_ until EndDirectory, or Finish for
 * the top level, writes them as a list after that directory's bytes. Every byte passes through
 * Emit, which tracks position_. Errors latch in error_ through Fail, so later calls fail at once
 * and a chain of writes may ignore the results in between.
 */
#include "package/PackageWriter.h"

#include <new>

#include "package/PackageFormat.h"
#include "platform/OutOfMemory.h"
#include "text/CodePage.h"

namespace {
// The largest position that any 32-bit offset or size can express; Emit refuses any write that
// would end past it.
constexpr uint64_t kMaxPackageBytes = 0xFFFFFFFFu;
}

// Every failure path clears bytes, so the caller never keeps a partial encoding.
ResultCode EncodePackageName(uint32_t codePage, const std::u16string& name, std::string& bytes) {
    bytes.clear();
    if (!IsSafeEntryName(name)) return ERR_INVALID_PARAMETER;
    if (!EncodeFromWideExact(codePage, name.data(), name.size(), bytes)) {
        bytes.clear();
        return ERR_BAD_DATA;
    }
    // The reader ends a name at a zero byte.
    if (bytes.size() >= PACKAGE_MAX_NAME_BYTES || bytes.find('\0') != std::string::npos) {
        bytes.clear();
        return ERR_INVALID_PARAMETER;
    }
    return RESULT_OK;
}

// levels_ is never empty: the top level, starting at 0 with no name, stays at its bottom, and
// Finish requires it to be the only one left.
PackageWriter::PackageWriter(PackageSink& sink, uint32_t codePage) : sink_(sink), codePage_(codePage) {
    levels_.push_back(Level{0, std::string(), {}});
}

ResultCode PackageWriter::Fail(ResultCode code) {
    if (error_ == RESULT_OK) error_ = code;
    return code;
}

// A sink failure leaves position_ unmoved; a zero size passes the checks without ever reaching the
// sink.
ResultCode PackageWriter::Emit(const void* data, size_t size) {
    if (error_ != RESULT_OK) return error_;
    if (position_ + size > kMaxPackageBytes) return Fail(ERR_BUFFER_TOO_SMALL);
    if (size > 0 && !sink_.Write(data, size)) return Fail(ERR_FAILED);
    position_ += size;
    return RESULT_OK;
}

ResultCode PackageWriter::EmitU32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return Emit(bytes, sizeof bytes);
}

// A list: its records in reverse (the reader meets the record written last
// first), then its base and count.
ResultCode PackageWriter::EmitList(const Level& level) {
    // The name length follows the name, so a back-to-front reader meets it first. The results here
    // can be ignored because error_ latches and the final EmitU32 returns it.
    for (auto it = level.records.rbegin(); it != level.records.rend(); ++it) {
        EmitU32(it->offset);
        EmitU32(it->size);
        Emit(&it->flags, 1);
        Emit(it->name.data(), it->name.size());
        EmitU32(static_cast<uint32_t>(it->name.size()));
    }
    EmitU32(static_cast<uint32_t>(level.spanStart));
    return EmitU32(static_cast<uint32_t>(level.records.size()));
}

ResultCode PackageWriter::BeginDirectory(const std::u16string& name) {
    if (error_ != RESULT_OK) return error_;
    // levels_ counts the top level, so with PACKAGE_MAX_DEPTH directories open its size is
    // PACKAGE_MAX_DEPTH + 1 and one more is refused.
    if (inFile_ || finished_ || levels_.size() > PACKAGE_MAX_DEPTH) return Fail(ERR_INVALID_PARAMETER);
    std::string bytes;
    ResultCode rc = EncodePackageName(codePage_, name, bytes);
    if (rc != RESULT_OK) return Fail(rc);
    ZS_TRY_ALLOCATION {
        levels_.push_back(Level{position_, bytes, {}});
    } ZS_ON_OUT_OF_MEMORY {
        return Fail(ERR_OUT_OF_MEMORY);
    }
    return RESULT_OK;
}

ResultCode PackageWriter::EndDirectory() {
    if (error_ != RESULT_OK) return error_;
    if (inFile_ || finished_ || levels_.size() < 2) return Fail(ERR_INVALID_PARAMETER);

    // The directory's list ends its span.
    Level& level = levels_.back();
    if (EmitList(level) != RESULT_OK) return error_;

    // The size covers the directory's whole span, its list included. Begun at 100 with a 50-byte
    // file named "a" inside, the list takes 14 + 8 bytes, position_ reaches 172 and the size is
    // 72.
    Record record{0, static_cast<uint32_t>(position_ - level.spanStart), PACKAGE_FLAG_DIRECTORY,
                  std::move(level.name)};
    // Copied before pop_back, which leaves level dangling; its name was already moved into the
    // record.
    uint64_t spanStart = level.spanStart;
    levels_.pop_back();
    Level& parent = levels_.back();
    record.offset = static_cast<uint32_t>(spanStart - parent.spanStart);
    ZS_TRY_ALLOCATION {
        parent.records.push_back(std::move(record));
    } ZS_ON_OUT_OF_MEMORY {
        return Fail(ERR_OUT_OF_MEMORY);
    }
    return RESULT_OK;
}

ResultCode PackageWriter::BeginFile(const std::u16string& name) {
    if (error_ != RESULT_OK) return error_;
    if (inFile_ || finished_) return Fail(ERR_INVALID_PARAMETER);
    std::string bytes;
    ResultCode rc = EncodePackageName(codePage_, name, bytes);
    if (rc != RESULT_OK) return Fail(rc);
    file_ = Record{0, 0, PACKAGE_FLAG_FILE, std::move(bytes)};
    fileStart_ = position_;
    inFile_ = true;
    return RESULT_OK;
}

ResultCode PackageWriter::WriteFileData(const void* data, size_t size) {
    if (error_ != RESULT_OK) return error_;
    if (!inFile_) return Fail(ERR_INVALID_PARAMETER);
    return Emit(data, size);
}

ResultCode PackageWriter::EndFile() {
    if (error_ != RESULT_OK) return error_;
    if (!inFile_) return Fail(ERR_INVALID_PARAMETER);
    inFile_ = false;
    Level& level = levels_.back();
    // Relative to the enclosing list's base: the file above, begun at 100 in a directory begun at
    // 100, gets offset 0 and size 50.
    file_.offset = static_cast<uint32_t>(fileStart_ - level.spanStart);
    file_.size = static_cast<uint32_t>(position_ - fileStart_);
    ZS_TRY_ALLOCATION {
        level.records.push_back(std::move(file_));
    } ZS_ON_OUT_OF_MEMORY {
        return Fail(ERR_OUT_OF_MEMORY);
    }
    return RESULT_OK;
}

ResultCode PackageWriter::Finish() {
    if (error_ != RESULT_OK) return error_;
    if (inFile_ || finished_ || levels_.size() != 1) return Fail(ERR_INVALID_PARAMETER);
    // The trailer's length goes out last, so it sits in the final four bytes; finished_ is set
    // only when all of it was written.
    EmitList(levels_.front());
    Emit(PACKAGE_TRAILER, PACKAGE_TRAILER_LENGTH);
    EmitU32(static_cast<uint32_t>(PACKAGE_TRAILER_LENGTH));
    if (error_ == RESULT_OK) finished_ = true;
    return error_;
}

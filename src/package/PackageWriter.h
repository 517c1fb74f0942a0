#pragma once
// Writes a package block as a stream: the caller walks its tree depth first
// and hands over each directory and file in turn, file bytes in pieces of
// any size. Only the records of the directories still open are held in
// memory, so the payload may be of any size up to the 4 GiB that the
// package's 32-bit offsets reach.
//
// Entries appear in the listing in the order they were added: the records of
// a list are written in reverse, because the reader reads them back to
// front. Each directory list's base is the start of its directory's span.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ResultCode.h"

class PackageSink {
public:
    virtual ~PackageSink() = default;
    // Appends bytes; false when they could not all be stored.
    virtual bool Write(const void* data, size_t size) = 0;
};

// Encodes an entry name for a package in `codePage`. Returns
// ERR_INVALID_PARAMETER when the name is not one plain path component (empty,
// ".", "..", or holding '\', '/' or ':') or takes 260 bytes or more,
// ERR_BAD_DATA when the code page cannot represent it exactly.
ResultCode EncodePackageName(uint32_t codePage, const std::u16string& name, std::string& bytes);

class PackageWriter {
public:
    // Names are stored in `codePage`: PACKAGE_NAMES_UTF8 (UTF-8, the same on
    // every system), or the ANSI code page of one target system.
    PackageWriter(PackageSink& sink, uint32_t codePage);

    // Every call answers RESULT_OK; a name EncodePackageName refuses;
    // ERR_INVALID_PARAMETER for a call out of order or a directory nested
    // deeper than PACKAGE_MAX_DEPTH; ERR_BUFFER_TOO_SMALL when the package
    // would outgrow its 32-bit offsets; ERR_FAILED when the sink fails. After
    // a failure every later call fails too.
    ResultCode BeginDirectory(const std::u16string& name);
    ResultCode EndDirectory();
    ResultCode BeginFile(const std::u16string& name);
    ResultCode WriteFileData(const void* data, size_t size);
    ResultCode EndFile();

    // Writes the top-level list and the trailer. All directories must be
    // closed.
    ResultCode Finish();

    uint64_t Position() const { return position_; }

private:
    struct Record {
        uint32_t offset;  // relative to the list's base
        uint32_t size;
        uint8_t flags;
        std::string name;
    };
    struct Level {
        uint64_t spanStart;
        std::string name;  // encoded; empty for the top level
        std::vector<Record> records;
    };

    ResultCode Emit(const void* data, size_t size);
    ResultCode EmitU32(uint32_t value);
    ResultCode EmitList(const Level& level);
    ResultCode Fail(ResultCode code);

    PackageSink& sink_;
    uint32_t codePage_;
    std::vector<Level> levels_;
    uint64_t position_ = 0;
    bool inFile_ = false;
    bool finished_ = false;
    Record file_{};
    uint64_t fileStart_ = 0;
    ResultCode error_ = RESULT_OK;
};

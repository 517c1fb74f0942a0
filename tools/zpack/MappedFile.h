#pragma once
// A whole file mapped read-only into memory, so that even a large package
// is read without a heap copy.
#include <cstddef>
#include <cstdint>
#include <string>

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `path`; on failure `error` says why. An empty file maps to no
    // bytes and succeeds.
    bool Open(const std::string& path, std::string& error);

    // Lets the system drop the pages of a range that has been used, so that
    // reading a large file does not hold all of it in memory at once. The
    // pages are read again if touched later.
    void Release(size_t offset, size_t size);

    // Maps the pages of a range that is about to be read in one go, instead
    // of one fault at a time (where the system can; otherwise only a hint).
    void Prefetch(size_t offset, size_t size);

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

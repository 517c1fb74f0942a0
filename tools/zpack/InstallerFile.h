#pragma once
// The installer being built: a temporary file beside the target that takes
// the writer's appends through a buffer, lets it read and rewrite what it
// has written, and is renamed onto the target only once it is complete.
// Until then, and on every failure, nothing is left at the target.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pe/PeResourceWriter.h"

class InstallerFile : public PeOutput {
public:
    InstallerFile() = default;
    ~InstallerFile() override;
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    // Creates the temporary file for `target`; `error` says why not.
    bool Create(const std::string& target, std::string& error);

    bool Append(const void* data, size_t size) override;
    bool WriteAt(uint64_t offset, const void* data, size_t size) override;
    bool ReadAt(uint64_t offset, void* data, size_t size) override;

    // The errno of the first failed write or read, 0 if none.
    int Error() const { return error_; }
    int Descriptor() const { return fd_; }

    // Writes out what is buffered, closes the file and renames it onto the
    // target; `error` says why not.
    bool Commit(std::string& error);

private:
    bool Flush();
    bool Failed(int error);

    std::string target_;
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffered_ = 0;
    uint64_t end_ = 0;  // bytes in the file, not counting the buffer
    int error_ = 0;
};

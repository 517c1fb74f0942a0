/*
 * Builds the installer in a mkstemp file beside the target: Append collects bytes in a 1 MiB
 * buffer that Flush writes at end_, WriteAt and ReadAt flush first and touch only bytes already
 * written, and Commit closes and renames the file onto the target. The first failure sticks and
 * fails every later call; until Commit succeeds the destructor deletes the file.
 */
#include "InstallerFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = 1 << 20;

// umask cannot be read without setting it, so this sets 0 and puts the old mask back.
mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

InstallerFile::~InstallerFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
}

bool InstallerFile::Create(const std::string& target, std::string& error) {
    target_ = target;
    path_ = target + ".tmp-XXXXXX";
    fd_ = mkstemp(&path_[0]);
    if (fd_ < 0) {
        error = "cannot create '" + target + "': " + std::strerror(errno);
        path_.clear();
        return false;
    }
    // An executable, like a linker's output.
    fchmod(fd_, 0777 & ~CurrentUmask());
    buffer_.reset(new uint8_t[kBufferSize]);
    return true;
}

bool InstallerFile::Failed(int error) {
    // Only the first error is kept, 0 becomes EIO, and it always returns false for callers to
    // return.
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    return false;
}

bool InstallerFile::Flush() {
    size_t done = 0;
    while (done < buffered_) {
        ssize_t n = pwrite(fd_, buffer_.get() + done, buffered_ - done, static_cast<off_t>(end_ + done));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is taken as a full disk.
        if (n <= 0) return Failed(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    end_ += buffered_;
    buffered_ = 0;
    return true;
}

bool InstallerFile::Append(const void* data, size_t size) {
    if (fd_ < 0 || error_ != 0) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Flushes only when a full buffer meets more data; the tail waits for WriteAt, ReadAt or
        // Commit.
        if (buffered_ == kBufferSize && !Flush()) return false;
        size_t n = kBufferSize - buffered_ < size ? kBufferSize - buffered_ : size;
        std::memcpy(buffer_.get() + buffered_, bytes, n);
        buffered_ += n;
        bytes += n;
        size -= n;
    }
    return true;
}

bool InstallerFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (fd_ < 0 || error_ != 0 || !Flush()) return false;
    // Can only overwrite: with 100 bytes written, offset 96 and size 8 reach 104 and fail with
    // EINVAL.
    if (offset + size > end_) return Failed(EINVAL);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Failed(n < 0 ? errno : ENOSPC);
        bytes += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool InstallerFile::ReadAt(uint64_t offset, void* data, size_t size) {
    if (fd_ < 0 || error_ != 0 || !Flush()) return false;
    if (offset + size > end_) return Failed(EINVAL);
    uint8_t* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = pread(fd_, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Failed(n < 0 ? errno : EIO);
        bytes += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool InstallerFile::Commit(std::string& error) {
    bool ok = fd_ >= 0 && error_ == 0 && Flush();
    if (fd_ >= 0 && close(fd_) != 0 && ok) ok = Failed(errno);
    // Reset even on failure so the destructor does not close it again; path_ stays so the
    // destructor deletes the temporary file.
    fd_ = -1;
    if (!ok) {
        error = "cannot write '" + target_ + "': " + std::strerror(error_ != 0 ? error_ : EIO);
        return false;
    }
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        error = "cannot write '" + target_ + "': " + std::strerror(errno);
        return false;
    }
    path_.clear();
    return true;
}

/*
 * Maps a file read-only for its whole length and lets callers steer paging by byte range. Open
 * fills data_ and size_ once. Release and Prefetch round a range out to whole pages of that
 * mapping before they advise the system. An empty file leaves data_ null, so both range calls then
 * do nothing.
 */
#include "MappedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::~MappedFile() {
    if (data_) munmap(data_, size_);
}

bool MappedFile::Open(const std::string& path, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "'" + path + "' is not a regular file";
        ok = false;
    } else if (st.st_size > 0) {
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            error = "cannot read '" + path + "': " + std::strerror(errno);
            ok = false;
        } else {
            data_ = static_cast<uint8_t*>(p);
            size_ = static_cast<size_t>(st.st_size);
            madvise(p, size_, MADV_SEQUENTIAL);
        }
    }
    // The mapping stays valid after its descriptor is closed, so the descriptor is closed on every
    // path, failing or not.
    close(fd);
    return ok;
}

// The page-aligned part of the mapping that covers [offset, offset + size).
static bool PageRange(uint8_t* data, size_t mapped, size_t offset, size_t size, uint8_t*& start,
                      size_t& length) {
    // A range that starts at or past the end of the mapping, or is empty, gives no pages.
    if (!data || offset >= mapped || size == 0) return false;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds outward to whole pages. With 4096-byte pages, offset 5000, size 100 and 10000 bytes
    // mapped give first 4096, end 5100 and last 8192: one page. The other bytes on that page are
    // released or prefetched too.
    size_t first = offset / page * page;
    size_t end = offset + size > mapped ? mapped : offset + size;
    size_t last = (end + page - 1) / page * page;
    start = data + first;
    length = last - first;
    return length > 0;
}

void MappedFile::Release(size_t offset, size_t size) {
    uint8_t* start = nullptr;
    size_t length = 0;
    if (PageRange(data_, size_, offset, size, start, length)) madvise(start, length, MADV_DONTNEED);
}

void MappedFile::Prefetch(size_t offset, size_t size) {
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
    uint8_t* start = nullptr;
    size_t length = 0;
    if (!PageRange(data_, size_, offset, size, start, length)) return;
    // Where the system refuses the request to populate the pages, the weaker read-ahead hint is
    // given instead.
    if (madvise(start, length, MADV_POPULATE_READ) != 0) madvise(start, length, MADV_WILLNEED);
}

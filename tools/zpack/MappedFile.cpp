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
    close(fd);
    return ok;
}

void MappedFile::Release(size_t offset, size_t size) {
    if (!data_ || offset >= size_ || size == 0) return;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t first = offset / page * page;
    size_t end = offset + size > size_ ? size_ : offset + size;
    size_t last = (end + page - 1) / page * page;
    if (last > first) madvise(data_ + first, last - first, MADV_DONTNEED);
}

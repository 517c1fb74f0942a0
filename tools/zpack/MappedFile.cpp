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

/*
 * Packs a directory tree depth-first into a PackageWriter. For each directory, every entry name is
 * read, sorted and checked (UTF-8, encodable in the code page, no case clash) before any of its
 * entries is written. Each entry is then lstat'ed: a directory is recursed into between
 * BeginDirectory and EndDirectory, and a regular file is streamed through one shared buffer
 * between BeginFile and EndFile. The first failure writes a message into the caller's error string
 * and stops the walk; Finish runs only after the whole tree has been packed.
 */
#include "TreePacker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ZpackOptions.h"
#include "package/PackageFormat.h"
#include "text/CodePage.h"

namespace {

// 1 << 20 = 1,048,576 bytes. It is allocated once per TreeWalk and reused for every file.
constexpr size_t kCopyBuffer = 1 << 20;

// Closes the descriptor on every return path of PackFile. Copying is deleted so two owners can
// never close the same descriptor.
class FdOwner {
public:
    explicit FdOwner(int fd) : fd_(fd) {}
    ~FdOwner() {
        if (fd_ >= 0) close(fd_);
    }
    FdOwner(const FdOwner&) = delete;
    FdOwner& operator=(const FdOwner&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Holds references to the options and the error string, so both must outlive the walk.
class TreeWalk {
public:
    TreeWalk(const TreePackOptions& options, PackageSink& sink, std::string& error)
        : options_(options), writer_(sink, options.codePage), error_(error),
          buffer_(new char[kCopyBuffer]) {}

    bool Run(const std::string& root) {
        if (!PackDirectory(root)) return false;
        // A failure anywhere in the tree returns before Finish, and Finish's own refusal is
        // reported against the root.
        return Check(writer_.Finish(), root);
    }

private:
    // Turns a writer's refusal into a message about `path`.
    bool Check(ResultCode rc, const std::string& path) {
        // Every code other than RESULT_OK returns false, so callers can chain calls with || and
        // stop at the first refusal.
        switch (rc) {
        case RESULT_OK: return true;
        case ERR_BAD_DATA:
            error_ = "'" + path + "': the name cannot be represented in code page " +
                     std::to_string(options_.codePage);
            break;
        case ERR_INVALID_PARAMETER:
            error_ = "'" + path + "': directories nest deeper than " +
                     std::to_string(PACKAGE_MAX_DEPTH) + " levels";
            break;
        case ERR_BUFFER_TOO_SMALL: error_ = "the package would be larger than 4 GiB"; break;
        case ERR_OUT_OF_MEMORY: error_ = "out of memory"; break;
        default: error_ = "cannot write the package"; break;
        }
        return false;
    }

    // The name of `path` as a package name, or a message why it cannot be.
    bool CheckName(const std::string& path, const std::string& name, std::u16string& wide) {
        if (!Utf8ToWide(name, wide)) {
            error_ = "'" + path + "': the name is not valid UTF-8";
            return false;
        }
        std::string bytes;
        ResultCode rc = EncodePackageName(options_.codePage, wide, bytes);
        // For an unencodable name, the generic message from Check is extended with a code page
        // that CodePageHolding reports for the name, when it finds one (a non-zero result).
        if (rc == ERR_BAD_DATA) {
            Check(rc, path);
            if (uint32_t holding = CodePageHolding(wide, options_.codePage))
                error_ += "; code page " + std::to_string(holding) + " can (--codepage " +
                          std::to_string(holding) + ")";
            return false;
        }
        if (rc != RESULT_OK) {
            // Other refusals are told apart: a fault found by EntryNameFaultOf is named, and
            // otherwise the name's encoded byte count is given.
            const EntryNameFault fault = EntryNameFaultOf(wide);
            if (fault != EntryNameFault::None) {
                error_ = "'" + path + "': " + EntryNameFaultText(fault);
            } else {
                std::string encoded;
                EncodeFromWide(options_.codePage, wide.data(), wide.size(), encoded);
                error_ = "'" + path + "': the name takes " + std::to_string(encoded.size()) +
                         " bytes in code page " + std::to_string(options_.codePage) +
                         "; package names are shorter than 260 bytes";
            }
            return false;
        }
        return true;
    }

    bool ReadNames(const std::string& dir, std::vector<std::string>& names) {
        DIR* handle = opendir(dir.c_str());
        if (!handle) {
            error_ = "cannot open directory '" + dir + "': " + std::strerror(errno);
            return false;
        }
        // readdir returns null both at the end and on error, so errno is cleared before each call
        // to tell the two apart.
        errno = 0;
        while (struct dirent* e = readdir(handle)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
            errno = 0;
        }
        int readError = errno;
        closedir(handle);
        if (readError != 0) {
            error_ = "cannot read directory '" + dir + "': " + std::strerror(readError);
            return false;
        }
        // Sorting makes the package independent of readdir's order.
        std::sort(names.begin(), names.end());
        return true;
    }

    // Windows cannot hold two names of one directory that differ only in
    // case: the second would overwrite the first on extraction.
    bool CheckCaseClashes(const std::string& dir, const std::vector<std::u16string>& wides,
                          const std::vector<std::string>& names) {
        // Each folded name keeps its original index, so the message can show both real spellings.
        std::vector<std::pair<std::u16string, size_t>> folded;
        for (size_t i = 0; i < wides.size(); ++i) {
            std::u16string f = wides[i];
            for (char16_t& c : f) c = FoldEntryCase(c);
            folded.emplace_back(std::move(f), i);
        }
        // After sorting, equal folded names are adjacent, so one pass over neighbours finds any
        // clash; ties sort by index, so the earlier name is shown first.
        std::sort(folded.begin(), folded.end());
        for (size_t i = 1; i < folded.size(); ++i) {
            if (folded[i].first == folded[i - 1].first) {
                error_ = "'" + dir + "/" + names[folded[i - 1].second] + "' and '" +
                         names[folded[i].second] + "' differ only in case";
                return false;
            }
        }
        return true;
    }

    bool PackDirectory(const std::string& dir) {
        std::vector<std::string> names;
        if (!ReadNames(dir, names)) return false;
        std::vector<std::u16string> wides(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            if (!CheckName(dir + "/" + names[i], names[i], wides[i])) return false;
        // Both name checks finish before anything of this directory is written.
        if (!CheckCaseClashes(dir, wides, names)) return false;

        for (size_t i = 0; i < names.size(); ++i) {
            std::string path = dir + "/" + names[i];
            struct stat st;
            // lstat rather than stat, so a symbolic link is seen as a link and not as its target.
            if (lstat(path.c_str(), &st) != 0) {
                error_ = "cannot read '" + path + "': " + std::strerror(errno);
                return false;
            }
            if (S_ISLNK(st.st_mode)) {
                error_ = "'" + path + "' is a symbolic link; packages hold only files and directories";
                return false;
            }
            if (S_ISDIR(st.st_mode)) {
                // Short-circuiting means EndDirectory runs only after BeginDirectory and the
                // recursion have both succeeded.
                if (!Check(writer_.BeginDirectory(wides[i]), path) || !PackDirectory(path) ||
                    !Check(writer_.EndDirectory(), path))
                    return false;
            } else if (S_ISREG(st.st_mode)) {
                // Device and inode are compared together because inode numbers are unique only
                // within one device; a skipInode of 0 turns the check off.
                if (options_.skipInode != 0 && st.st_ino == options_.skipInode &&
                    st.st_dev == options_.skipDevice) {
                    error_ = "'" + path + "' is the package being written; write it outside the directory";
                    return false;
                }
                if (!PackFile(path, wides[i])) return false;
            } else {
                error_ = "'" + path + "' is not a regular file or directory";
                return false;
            }
        }
        return true;
    }

    bool PackFile(const std::string& path, const std::u16string& name) {
        // O_NOFOLLOW makes open fail, instead of following the link, if the entry became a
        // symbolic link after lstat.
        FdOwner fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() < 0) {
            error_ = "cannot open '" + path + "': " + std::strerror(errno);
            return false;
        }
        // This is only a hint, and its result is ignored.
        posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (!Check(writer_.BeginFile(name), path)) return false;
        for (;;) {
            ssize_t n = read(fd.get(), buffer_.get(), kCopyBuffer);
            // An interrupted read is retried. Only a result of 0 ends the file.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error_ = "cannot read '" + path + "': " + std::strerror(errno);
                return false;
            }
            if (n == 0) break;
            if (!Check(writer_.WriteFileData(buffer_.get(), static_cast<size_t>(n)), path)) return false;
        }
        return Check(writer_.EndFile(), path);
    }

    const TreePackOptions& options_;
    PackageWriter writer_;
    std::string& error_;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace

bool PackTree(const std::string& root, const TreePackOptions& options, PackageSink& sink,
              std::string& error) {
    struct stat st;
    // stat follows links, so the root itself may be a link to a directory.
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "'" + root + "' is not a directory";
        return false;
    }
    std::string dir = root;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return TreeWalk(options, sink, error).Run(dir);
}

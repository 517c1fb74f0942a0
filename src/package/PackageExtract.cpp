// Writing a package's entries to disk.
#include <cstdio>
#include <new>

#include "package/PackageFormat.h"
#include "package/PackageOutput.h"
#include "package/PackageReader.h"
#include "sysutil/DirectoryUtils.h"

namespace {

constexpr size_t kStreamBuffer = 16384;

class FileOwner {
public:
    explicit FileOwner(std::FILE* file) : file_(file) {}
    ~FileOwner() {
        if (file_) std::fclose(file_);
    }
    FileOwner(const FileOwner&) = delete;
    FileOwner& operator=(const FileOwner&) = delete;
    std::FILE* get() const { return file_; }
    // Closes now; false when the last buffered bytes could not be written.
    bool Close() {
        std::FILE* file = file_;
        file_ = nullptr;
        return file && std::fclose(file) == 0;
    }

private:
    std::FILE* file_;
};

// Case folding for path comparison: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic capitals, which covers the letters of the ANSI code
// pages that package names come from. Letters without case stay as they are.
char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : static_cast<char16_t>(c + 0x20);
    if (c >= 0x100 && c <= 0x137) return static_cast<char16_t>(c | 1);
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c >= 0x14A && c <= 0x177) return static_cast<char16_t>(c | 1);
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
    return c;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// The directory part of a destination: up to and including its last
// separator. Empty when it has none.
std::u16string DirectoryPart(const std::u16string& destination) {
    size_t last = destination.find_last_of(u"\\/");
    return last == std::u16string::npos ? std::u16string() : destination.substr(0, last + 1);
}

}  // namespace

bool PackageReader::WriteEntryFile(const PackageEntry& entry, const std::u16string& destination) const {
    if (!data_ || destination.empty() || (entry.flags & PACKAGE_FLAG_DIRECTORY)) return false;
    if (static_cast<uint64_t>(entry.offset) + entry.size > size_) return false;

    FileOwner file(OpenPackageOutputFile(destination.c_str()));
    if (!file.get()) return false;
    if (std::setvbuf(file.get(), nullptr, _IOFBF, kStreamBuffer) != 0) return false;

    const uint8_t* bytes = data_ + entry.offset;
    size_t left = entry.size;
    while (left > 0) {
        size_t piece = left < kStreamBuffer ? left : kStreamBuffer;
        if (std::fwrite(bytes, 1, piece, file.get()) != piece) return false;
        bytes += piece;
        left -= piece;
    }
    return file.Close();
}

bool PackageReader::Extract(const std::vector<PackageEntry>& entries, const std::u16string& wantedPath,
                            const std::u16string& destinationDir, size_t* failedIndex) const {
    if (!data_) return false;
    try {
        for (size_t i = 0; i < entries.size(); ++i) {
            const PackageEntry& entry = entries[i];
            if (!wantedPath.empty() && !EqualNoCase(entry.path, wantedPath)) continue;

            std::u16string destination = destinationDir + entry.path;
            // Only the directories the entry lies in are created (an empty
            // directory's path ends with a separator, so it is one of them).
            // Handing the whole file path to CreateDirectoryTree would turn a
            // file without a dot anywhere in its path into a directory. A
            // drive root or a bare name needs nothing created.
            std::u16string directory = DirectoryPart(destination);
            bool ok = directory.size() < 4 || CreateDirectoryTree(directory.c_str()) == RESULT_OK;
            if (ok && !(entry.flags & PACKAGE_FLAG_DIRECTORY)) ok = WriteEntryFile(entry, destination);
            if (!ok && failedIndex) *failedIndex = i;
            if (!ok || !wantedPath.empty()) return ok;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return wantedPath.empty();
}

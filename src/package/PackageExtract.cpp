// Writing a package's entries to disk.
#include <cstdio>
#include <new>

#include "package/PackageFormat.h"
#include "package/PackageOutput.h"
#include "package/PackageReader.h"
#include "platform/OutOfMemory.h"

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

// The directory part of a destination: up to and including its last
// separator. Empty when it has none.
std::u16string DirectoryPart(const std::u16string& destination) {
    size_t last = destination.find_last_of(u"\\/");
    return last == std::u16string::npos ? std::u16string() : destination.substr(0, last + 1);
}

}  // namespace

bool PackageReader::WriteEntryFile(const PackageEntry& entry, const std::u16string& destination) const {
    const PackageData* data = Data();
    if (!data || destination.empty() || (entry.flags & PACKAGE_FLAG_DIRECTORY)) return false;
    if (static_cast<uint64_t>(entry.offset) + entry.size > data->Size()) return false;

    // The stream's buffer outlives the stream: declared first, freed last.
    char buffer[kStreamBuffer];
    FileOwner file(OpenPackageOutputFile(destination.c_str()));
    if (!file.get()) return false;
    if (std::setvbuf(file.get(), buffer, _IOFBF, sizeof buffer) != 0) return false;

    const bool read = data->ReadPieces(entry.offset, entry.size, [&](const uint8_t* bytes, size_t left) {
        while (left > 0) {
            size_t piece = left < kStreamBuffer ? left : kStreamBuffer;
            if (std::fwrite(bytes, 1, piece, file.get()) != piece) return false;
            bytes += piece;
            left -= piece;
        }
        return true;
    });
    return read && file.Close();
}

bool PackageReader::Extract(const std::vector<PackageEntry>& entries, const std::u16string& wantedPath,
                            const std::u16string& destinationDir, size_t* failedIndex) const {
    if (!Data()) return false;
    bool matched = false;
    auto wanted = [&](size_t i) {
        // Only the first match is written.
        if (matched || (!wantedPath.empty() && !EqualEntryPathsNoCase(entries[i].path, wantedPath)))
            return false;
        matched = !wantedPath.empty();
        return true;
    };
    if (!WriteEntries(entries, wanted, destinationDir, failedIndex)) return false;
    return wantedPath.empty() || matched;
}

bool PackageReader::ExtractSelected(const std::vector<PackageEntry>& entries,
                                    const std::vector<uint8_t>& selected,
                                    const std::u16string& destinationDir, size_t* failedIndex) const {
    if (!Data()) return false;
    auto wanted = [&](size_t i) { return i < selected.size() && selected[i] != 0; };
    return WriteEntries(entries, wanted, destinationDir, failedIndex);
}

template <typename Wanted>
bool PackageReader::WriteEntries(const std::vector<PackageEntry>& entries, Wanted wanted,
                                 const std::u16string& destinationDir, size_t* failedIndex) const {
    ZS_TRY_ALLOCATION {
        // Entries of one directory follow each other: the directory made for
        // one needs no second look for the next.
        std::u16string madeDirectory;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!wanted(i)) continue;
            const PackageEntry& entry = entries[i];
            std::u16string destination = destinationDir + entry.path;
            // Only the directories the entry lies in are created (an empty
            // directory's path ends with a separator, so it is one of them).
            // A drive root or a bare name needs nothing created.
            std::u16string directory = DirectoryPart(destination);
            bool ok = directory.size() < 4 || directory == madeDirectory ||
                      CreatePackageOutputDirectories(directory.c_str());
            if (ok) madeDirectory = directory;
            if (ok && !(entry.flags & PACKAGE_FLAG_DIRECTORY)) ok = WriteEntryFile(entry, destination);
            if (!ok) {
                if (failedIndex) *failedIndex = i;
                return false;
            }
        }
    } ZS_ON_OUT_OF_MEMORY {
        return false;
    }
    return true;
}

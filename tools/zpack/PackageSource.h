#pragma once
// What `list` and `extract` read: a package file, or a built installer
// whose package resource holds the package (stored as it is or compressed,
// as its package information record says).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MappedFile.h"
#include "package/PackageData.h"
#include "package/PackageFrames.h"
#include "package/PackageInfo.h"
#include "package/PackageReader.h"

struct PackageSource {
    const uint8_t* data = nullptr;  // the stored bytes
    size_t size = 0;
    size_t fileOffset = 0;  // of the stored bytes within the file
    bool installer = false;
    // The file is an executable that carries no package: if it does not
    // read as a package either, say so instead of calling it damaged.
    bool executableWithoutPackage = false;
    // The installer's package information record, when it has one.
    bool hasRecord = false;
    size_t recordOffset = 0;  // within the file
    PackageInfoFault recordFault = PackageInfoFault::None;
    PackageInfo info;
    // The package's bytes as the reader sees them.
    MemoryPackageData memory;
    std::unique_ptr<FramedPackageData> framed;
    const PackageData* Data() const {
        return framed ? static_cast<const PackageData*>(framed.get()) : &memory;
    }
};

// Finds the stored package and the record. `source` must not move while
// its Data() is in use.
void FindPackageBytes(const MappedFile& file, PackageSource& source);

// The message for a file whose package cannot be read.
std::string UnreadablePackageMessage(const PackageSource& source, const std::string& file);

// The common first step of `list` and `extract`: maps `file`, finds its
// package and its record, and reads the listing into `entries`, with
// `reader` attached to the package. Names are read in `codePage`; 0 takes
// the record's (UTF-8 when it says 65001; 1252 without a record). With `verify`, a package whose
// digest differs from its record's is refused. Null `entries`: no listing. 0, or the exit status after
// the one-line error has been printed.
int OpenPackageListing(const char* file, uint32_t codePage, bool verify, MappedFile& package,
                       PackageSource& source, PackageReader& reader, std::vector<PackageEntry>* entries);

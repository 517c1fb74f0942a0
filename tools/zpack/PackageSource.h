#pragma once
// What `list` and `extract` read: a package file, or a built installer
// whose package resource holds the package.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MappedFile.h"
#include "package/PackageReader.h"

struct PackageSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t fileOffset = 0;  // of the package within the file
    bool installer = false;
    // The file is an executable that carries no package: if it does not
    // read as a package either, say so instead of calling it damaged.
    bool executableWithoutPackage = false;
};

PackageSource FindPackageBytes(const MappedFile& file);

// The message for a file whose package cannot be read.
std::string UnreadablePackageMessage(const PackageSource& source, const std::string& file);

// The common first step of `list` and `extract`: reads names in `codePage`,
// maps `file`, finds its package and reads the listing into `entries`, with
// `reader` attached to the package bytes. 0, or the exit status after the
// one-line error has been printed.
int OpenPackageListing(const char* file, uint32_t codePage, MappedFile& package,
                       PackageSource& source, PackageReader& reader,
                       std::vector<PackageEntry>& entries);

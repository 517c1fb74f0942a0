#pragma once
// One element of a package listing: a file, or a directory that holds
// nothing. Directories that hold anything have no entry of their own; they
// come into being when their contents are written.
#include <cstdint>
#include <string>

struct PackageEntry {
    std::u16string name;          // the entry's own name, from the ANSI code page
    std::u16string path;          // e.g. u"\\PackageFiles\\SetupScript.xml"; a top-level
                                  // file has no leading backslash, an empty directory
                                  // ends with one
    uint32_t size = 0xFFFFFFFFu;  // file: its bytes; directory: its whole span
    uint32_t offset = 0xFFFFFFFFu;  // absolute, from the package's first byte
    uint8_t flags = 0;            // PACKAGE_FLAG_DIRECTORY or 0
};

#pragma once
// Packs a directory tree of the build machine into a package block. The
// entries of each directory are added in the byte order of their UTF-8
// names, so the same tree always gives the same package. File bytes are
// streamed through one fixed buffer.
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "package/PackageWriter.h"

struct TreePackOptions {
    uint32_t codePage = 1252;  // the target system's ANSI code page
    // A file that must not be packed (the output being written, when it lies
    // inside the tree); ignored when `skipInode` is 0.
    dev_t skipDevice = 0;
    ino_t skipInode = 0;
};

// Writes the package of the contents of `root` to `sink`. Fails with a
// one-line message naming the offending path: a name that is not valid
// UTF-8, that the code page cannot represent, that takes 260 bytes or more
// or holds '\' or ':'; two names of a directory that differ only in case; a
// symbolic link or special file; a file that cannot be read; nesting deeper
// than the reader accepts; a package over 4 GiB; a failing sink.
bool PackTree(const std::string& root, const TreePackOptions& options, PackageSink& sink,
              std::string& error);

#pragma once
// The package information record: a small resource beside the package
// (type PACKAGE_RESOURCE_TYPE, name PACKAGE_INFO_RESOURCE_NAME) that says
// how the package is stored and lets the installer check it before use.
// Installers from packers that wrote no record carry only the package,
// stored as it is, and are read as before.
//
// Layout, version 2: PACKAGE_INFO_SIZE bytes, integers little-endian.
//
//   offset  size  field
//        0     4  magic "ZPKI"
//        4     2  version (2)
//        6     2  size of the record in bytes (80)
//        8     4  code page of the names in the package: 65001 (UTF-8) as the
//                 packer writes them, or the target's ANSI code page 1252,
//                 936 or 950 for packages built for one system's code page.
//                 Readers from before UTF-8 names refuse 65001, so such an
//                 installer ends cleanly instead of writing garbled names.
//       12     4  storage method: 0 stored as it is, 1 zstd frames
//       16     4  frame size: bytes of the package in each frame (0 when stored)
//       20     4  flags: PACKAGE_INFO_X86_BRANCHES, or 0; other bits are
//                 refused (zstd frames only)
//       24     8  size of the package
//       32     8  size of the stored bytes (the package resource's size)
//       40    32  digest of the stored bytes: the SHA-256 of the SHA-256
//                 digests of their 4 MiB pieces (PackageDigest.h)
//       72     4  dictionary: bytes of the package's start that later
//                 frames refer to (0: none; see PackageFrames.h)
//       76     4  CRC-32 (IEEE, as zlib's) of bytes 0-75
//
// Version 1, from the first packers with a record, is the same but for the
// digest: the SHA-256 of the stored bytes as one stream. It is still read.
//
// A record of a later version, or one whose check value does not match,
// is refused: an installer cannot check a package it cannot describe.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/Sha256.h"

// The resource name of the record, beside the package's 170.
constexpr uint16_t PACKAGE_INFO_RESOURCE_NAME = 172;

constexpr size_t PACKAGE_INFO_SIZE = 80;
constexpr uint16_t PACKAGE_INFO_VERSION = 2;

// The compressed frames went through the x86 branch filter
// (X86BranchFilter.h) before they were compressed.
constexpr uint32_t PACKAGE_INFO_X86_BRANCHES = 1;

enum class PackageStorage : uint32_t {
    Stored = 0,      // the package's bytes as they are
    ZstdFrames = 1,  // independent zstd frames and their index (see PackageFrames.h)
};

// The record's code page for names stored in UTF-8.
constexpr uint32_t PACKAGE_NAMES_UTF8 = 65001;

struct PackageInfo {
    uint16_t version = PACKAGE_INFO_VERSION;  // what the digest is (see above)
    uint32_t codePage = 1252;  // of the names; PACKAGE_NAMES_UTF8 or an ANSI code page
    PackageStorage storage = PackageStorage::Stored;
    uint32_t frameSize = 0;
    uint32_t flags = 0;
    uint64_t packageSize = 0;
    uint64_t storedSize = 0;
    uint32_t dictionaryBytes = 0;
    uint8_t digest[SHA256_DIGEST_SIZE] = {};
};

// Writes the record's PACKAGE_INFO_SIZE bytes.
void EncodePackageInfo(const PackageInfo& info, uint8_t (&out)[PACKAGE_INFO_SIZE]);

// Why a record cannot be used.
enum class PackageInfoFault {
    None,
    Size,        // not PACKAGE_INFO_SIZE bytes, or a size field that differs
    Magic,       // not a record at all
    Version,     // a later version than this reader knows
    Check,       // the CRC-32 does not match: the record is damaged
    Values,      // a method, flag or size this reader does not accept
};

// Reads a record. A fault leaves `info` as it was.
PackageInfoFault DecodePackageInfo(const uint8_t* data, size_t size, PackageInfo& info);

// The CRC-32 that zlib and the zip format use.
uint32_t Crc32(const uint8_t* data, size_t size);

// "stored" or "zstd frames".
const char* PackageStorageName(PackageStorage storage);

// The digest in lower-case hexadecimal.
std::string DigestHex(const uint8_t (&digest)[SHA256_DIGEST_SIZE]);

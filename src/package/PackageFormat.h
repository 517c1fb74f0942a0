#pragma once
// The package block: a directory tree serialised so that its index is read
// from the last byte backwards. All integers are 32-bit little-endian.
//
//   [top-level span: file bytes and nested directory spans]
//   [top-level list: records..., base u32, count u32]
//   ["This is a file list ." (21 bytes), 21 u32]
//
// A record, in file order: offset u32 (relative to its list's base),
// size u32, flags u8, name bytes (ANSI code page), name length u32.
// A directory's span ends with its own list; an empty directory's span is
// its list alone (base and a count of 0).
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t PACKAGE_FLAG_DIRECTORY = 0x80;
constexpr uint8_t PACKAGE_FLAG_FILE = 0x00;

// Names (and the trailer) are shorter than this many bytes.
constexpr uint32_t PACKAGE_MAX_NAME_BYTES = 260;

constexpr char PACKAGE_TRAILER[] = "This is a file list .";
constexpr size_t PACKAGE_TRAILER_LENGTH = sizeof(PACKAGE_TRAILER) - 1;

// Directories nest at most this deep. Deeper trees cannot be extracted
// within the system's path length anyway, and the bound keeps the reader's
// recursion small whatever a package claims.
constexpr unsigned PACKAGE_MAX_DEPTH = 128;

// Bytes of a record besides its name: offset, size, flags, name length.
constexpr size_t PACKAGE_RECORD_FIXED_BYTES = 13;
// Bytes of a list besides its records: base and count.
constexpr size_t PACKAGE_LIST_FIXED_BYTES = 8;

// Why Windows cannot hold a name as one component of a path.
enum class EntryNameFault {
    None,
    Empty,          // empty, "." or ".."
    Separator,      // '\' or '/'
    Reserved,       // one of < > : " | ? *
    Control,        // a character below 0x20
    Device,         // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without extension, any case
    TrailingDot     // ends in a dot or a space: Windows drops them and merges the name with another
};

// The first fault of `name` as Windows would meet it; None for a name that
// Windows creates as written.
EntryNameFault EntryNameFaultOf(const std::u16string& name);

// A short reason for a fault, such as "CON is a device name".
const char* EntryNameFaultText(EntryNameFault fault);

// An entry name becomes one component of a path on disk, so it must be one
// that Windows creates as written (EntryNameFaultOf gives None).
bool IsSafeEntryName(const std::u16string& name);

// Entry paths are compared without regard to case, as the file system does:
// letters of ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic fold to
// lower case; every other unit stays as it is.
char16_t FoldEntryCase(char16_t c);
bool EqualEntryPathsNoCase(const std::u16string& a, const std::u16string& b);

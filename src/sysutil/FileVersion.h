#pragma once
// File versions: four 16-bit parts written as '1.2.3.4', compared as one
// 64-bit number (major in the top 16 bits, revision in the bottom 16).
#include <cstdint>

#include "ResultCode.h"

struct FileVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t revision = 0;
};

// Parses a version text of exactly four decimal parts. Spaces are dropped
// and ',' counts as '.', so '1, 0, 3, 12' is 1.0.3.12. A part keeps only its
// low 16 bits ('70000' gives 4464). Fails (false, outputs untouched) on any
// other character, on a '.' at either end or doubled, and on fewer or more
// than four parts. The packed version is handed out as two halves:
// `lowHalf` = build << 16 | revision, `highHalf` = major << 16 | minor.
bool ParseVersionText(const char16_t* text, uint32_t& lowHalf, uint32_t& highHalf);

// The same parse, as one packed number (major in bits 48-63, minor 32-47,
// build 16-31, revision 0-15).
bool ParseVersionText(const char16_t* text, uint64_t& packed);

// The same parse, into a FileVersion.
bool ParseVersionText(const char16_t* text, FileVersion& version);

// The four parts of a packed version.
FileVersion UnpackVersion(uint64_t packed);

// -1 if a is lower, 0 if equal, 1 if a is higher.
int CompareVersions(const FileVersion& a, const FileVersion& b);

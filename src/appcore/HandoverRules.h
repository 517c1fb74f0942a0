#pragma once
// The decisions of the uninstaller's hand-over to its temporary copy (see
// app/UninstallerHandoff.h for the whole story), on texts and facts only:
//
//  - whether the marks a copy was started with may be acted on: the copy
//    moves a file over another before its list runs, so the file it moves
//    must be the product's installed uninstaller, and the place it moves it
//    to an empty reservation of the launcher's in the temporary directory;
//  - the completion record through which the copy tells its launcher how
//    the uninstallation ended, and what the launcher does with it. A copy
//    that was killed writes no record, whatever exit code the system then
//    reports for it.
#include <cstddef>
#include <cstdint>
#include <string>

// What the system says about the parking place named by the marks.
struct ParkingFacts {
    bool exists = false;
    bool isPlainFile = false;  // neither a directory nor a reparse point
    uint64_t size = 0;
};

enum class MarksVerdict {
    Accepted,
    NoLauncher,          // no launcher mark
    NoParking,           // no parking mark
    NotRecorded,         // the product's uninstall entry names no uninstaller
    NotTheUninstaller,   // the launcher is not the uninstaller the entry names
    ParkingOutsideTemp,  // the parking place is not directly in the temporary directory
    ParkingForeignName,  // its name is not one of the launcher's reservations
    ParkingMissing,      // nothing of that name exists
    ParkingNotEmpty,     // it holds data, or is no plain file
};

// The program a command line of an uninstall entry starts: the text inside
// its leading quotes; unquoted, the text up to the first ".exe" that ends
// the command or is followed by a space (else up to the first space).
// Empty for an empty command or an unterminated quote.
std::u16string ProgramOfCommand(const std::u16string& command);

// True when `a` and `b` name the same path, ASCII letters compared without
// regard to case (as the file system does for the names this concerns).
bool SamePath(const std::u16string& a, const std::u16string& b);

// True when `path` is "<tempDir>Uninstallation_XXXXXXXX.exe" with eight
// hexadecimal digits, directly in `tempDir` (which may or may not end in a
// backslash), the fixed parts compared without regard to case.
bool IsParkingReservation(const std::u16string& tempDir, const std::u16string& path);

// Decides whether the marks may be acted on. `launcherPath` and
// `parkingPath` are the marks; `uninstallers` the programs that the
// product's uninstall entry records (UninstallString and
// QuietUninstallString through ProgramOfCommand; empty texts where a value
// is missing); `tempDir` the temporary directory; `parking` the facts of
// the parking place. All paths in the same (full, long) form. The first
// failing condition in the order of MarksVerdict is the answer.
MarksVerdict CheckHandoverMarks(const std::u16string& launcherPath, const std::u16string& parkingPath,
                                const std::u16string* uninstallers, size_t uninstallerCount,
                                const std::u16string& tempDir, const ParkingFacts& parking);

// The log's reason for a verdict ("the parking place holds data", ...).
const char16_t* MarksVerdictText(MarksVerdict verdict);

// The completion record: a fixed tag and the exit code, little-endian.
constexpr size_t COMPLETION_RECORD_SIZE = 8;
void MakeCompletionRecord(uint32_t exitCode, uint8_t (&record)[COMPLETION_RECORD_SIZE]);
// True with `exitCode` when `bytes` are exactly one well-formed record.
bool ReadCompletionRecord(const uint8_t* bytes, size_t size, uint32_t& exitCode);

// What the launcher does once its copy has ended.
struct LauncherEnd {
    uint32_t exitCode = 0;           // the launcher's own exit code
    bool deleteParkedImage = false;  // else the image goes back in place
    bool copyVanished = false;       // the copy ended without a record
};

// `reported`: a record came, with `reportedCode`. Only a report of 0 or
// 3010 (the uninstallation is done) lets the parked image go; the
// launcher then passes the reported code on. Without a report the copy
// died part-way: 1603 and the image goes back.
LauncherEnd DecideLauncherEnd(bool reported, uint32_t reportedCode);

#pragma once
// The Windows side of the run's log (SetupLog): the clock, the file, the
// system's messages. Used by the installer only; the format and the rules
// of the log live in SetupLog.h.
#include <cstdint>
#include <string>

#include "ResultCode.h"
#include "appcore/SetupLog.h"

// The local time now.
LogTime LogTimeNow();

// When the run started: the time of the first call (the entry makes it
// first), which names the default log file.
LogTime LogStartTime();

// Adds one line to the process's log, stamped now.
void LogText(const std::u16string& text);
// The same from a printf-style format (wide); the text is cut at 2048
// characters.
void LogFormat(const wchar_t* format, ...);
// "<what>: 0x80070005 (Access is denied)", the code explained by the engine
// or by the system (FormatMessage).
void LogResult(const std::u16string& what, ResultCode code);

// The system's text for an error code (FormatMessage), empty when it has
// none.
std::u16string SystemMessageText(ResultCode code);

// Opens (or creates) `path` and attaches it to the process's log. Lines are
// appended to what the file already holds, so that the uninstaller's
// launcher and its temporary copy write into one file; a new file starts
// with the UTF-8 byte order mark. Missing directories along the path are
// created first. False (GetLastError says why) when the file cannot be
// opened: the run goes on, and the caller may open the default log instead.
// Only the first successful call counts.
bool OpenLogFile(const std::u16string& path);
// Creates the default log, LogFileName(productName, start) in the temporary
// directory, as a new file only (sysutil/TemporaryItems: fail-if-exists, no
// link followed, protected when elevated); when the name is taken, the
// first free of "<name> (2).log" up to "(100)" (NumberedFileName). `opened`
// receives its path. False when no log is opened: one is attached already,
// or no name can be created.
bool OpenDefaultLogFile(const std::u16string& productName, const LogTime& start,
                        std::u16string& opened);
// The path of the attached log file, empty when there is none.
std::u16string LogFilePath();

// The longest text WriteEmergencyLogLine writes; the rest is cut.
constexpr size_t kEmergencyLineBytes = 400;

// Writes `text` (UTF-8, written as it is) as one stamped line straight to
// the log file, past the log's lock and without allocating memory: for the
// abnormal end, which may come with no memory left, on any thread, while
// another thread holds the log. Lines the log holds back because no file
// is attached yet are not written; without a file nothing is written.
void WriteEmergencyLogLine(const char* text);

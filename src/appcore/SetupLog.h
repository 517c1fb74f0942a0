#pragma once
// SetupLog: the run's log for administrators. Every start of the installer
// writes one, in UTF-8, one time-stamped line per fact (what was started and
// how, the package, each action with its result, every box and its answer,
// the exit code). The log only records: a sink that cannot write is given
// up and the run goes on without it.
//
// Lines given before the file is known (the default name needs the product
// name from the script) are held in memory and written when a sink is
// attached. Safe to use from the UI thread and the worker at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "appcore/Lock.h"

// A moment, broken down, in local time.
struct LogTime {
    uint16_t year = 0, month = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Where the log's bytes go. Write answers false when the bytes did not get
// there; the log then stops using the sink.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual bool Write(const std::string& bytes) = 0;
};

class SetupLog {
public:
    // Lines held while no sink is attached; later ones are dropped (a log
    // that is never opened must not grow without end).
    static constexpr size_t kMaxPendingLines = 4096;

    // Adds one line stamped with `time`.
    void Line(const LogTime& time, const std::u16string& text);
    // Sends the held lines and every later one to `sink`. A sink that fails
    // at once is dropped like one that fails later. A second Attach replaces
    // nothing: the first sink keeps the log.
    void Attach(std::unique_ptr<LogSink> sink);
    // True once a sink was attached (even one that failed since).
    bool Attached() const;
    // True while a sink takes the lines.
    bool Writing() const;
    // Ends the log: no more lines are taken and the sink is released.
    void Close();

private:
    bool WriteLocked(const std::string& bytes);

    mutable Lock lock_;
    std::vector<std::string> pending_;
    std::unique_ptr<LogSink> sink_;
    bool attached_ = false;
    bool closed_ = false;
};

// The process's log.
SetupLog& ProcessLog();

// One line as written: "2026-12-13 10:15:02.123  text" and CR LF, in UTF-8.
// Line breaks inside `text` become spaces, so that one fact is one line.
std::string FormatLogLine(const LogTime& time, const std::u16string& text);

// The default file name of the log: the product name (or "Setup" when it
// is empty), "_", the start as YYYYMMDD_hhmmss, ".log". Characters that a
// file name cannot hold (\ / : * ? " < > | and control characters) become
// "_", and the product name is cut to 100 characters.
std::u16string LogFileName(const std::u16string& productName, const LogTime& start);

// A result code for a reader: "0x80070005" followed by " " and the
// explanation in parentheses when there is one. The engine's own codes
// (0xE06xxxxx) are explained by name; others by `systemMessage` (the
// system's text for the code), trimmed of trailing line breaks and dots.
std::u16string ResultText(ResultCode code, const std::u16string& systemMessage);

// The engine's explanation of its own result codes, e.g.
// "ERR_NOT_FOUND: not found"; null for codes that are not the engine's.
const char16_t* EngineResultName(ResultCode code);

// What an exit code of the installer means, for the log's last line.
const char16_t* ExitCodeMeaning(uint32_t exitCode);

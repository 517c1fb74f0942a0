/*
 * Keeps the process-wide setup log. FormatLogLine stamps each line and converts it to UTF-8, then
 * Line writes it to the sink or, until a sink is attached, keeps up to kMaxPendingLines of them.
 * Attach is accepted once and replays the kept lines. A sink whose write fails is dropped and
 * later lines are lost, while Close ends logging for good. lock_ guards all of this state. The
 * file also builds log file names and the text shown for result and exit codes.
 */
#include "appcore/SetupLog.h"

#include "text/CodePage.h"
#include "text/NumberText.h"

namespace {

// Longest product-name prefix used in a log file name.
constexpr size_t kMaxProductChars = 100;

std::string Utf8(const std::u16string& text) {
    std::string out;
    // When conversion fails, ASCII units are kept and every other unit becomes '?'.
    if (!text.empty() && !EncodeFromWide(CODEPAGE_UTF8, text.data(), text.size(), out)) {
        out.clear();
        for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::u16string Widen(const char* ascii) {
    std::u16string out;
    for (; *ascii; ++ascii) out.push_back(static_cast<char16_t>(*ascii));
    return out;
}

// Control characters and the characters Windows forbids in file names; LogFileName turns each into
// '_'.
bool IsUnfitForFileName(char16_t c) {
    if (c < 0x20) return true;
    switch (c) {
    case u'\\': case u'/': case u':': case u'*': case u'?':
    case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return false;
    }
}

}  // namespace

void SetupLog::Line(const LogTime& time, const std::u16string& text) {
    // Formatting happens before the lock is taken, so the lock covers only the write or the
    // queueing.
    std::string line = FormatLogLine(time, text);
    LockHolder hold(lock_);
    if (closed_) return;
    if (sink_) {
        WriteLocked(line);
    } else if (!attached_ && pending_.size() < kMaxPendingLines) {
        pending_.push_back(std::move(line));
    }
}

void SetupLog::Attach(std::unique_ptr<LogSink> sink) {
    LockHolder hold(lock_);
    if (attached_ || closed_ || !sink) return;
    attached_ = true;
    sink_ = std::move(sink);
    for (const std::string& line : pending_) {
        // A failed replay write drops the sink; the remaining kept lines are discarded.
        if (!WriteLocked(line)) break;
    }
    pending_.clear();
    // The queue is never filled again once attached_ is set, so its memory is released.
    pending_.shrink_to_fit();
}

bool SetupLog::Attached() const {
    LockHolder hold(lock_);
    return attached_;
}

bool SetupLog::Writing() const {
    LockHolder hold(lock_);
    return sink_ != nullptr;
}

void SetupLog::Close() {
    LockHolder hold(lock_);
    // closed_ is never cleared, so later Line and Attach calls do nothing.
    closed_ = true;
    sink_.reset();
    pending_.clear();
}

bool SetupLog::WriteLocked(const std::string& bytes) {
    // Returns whether a sink remains, so the replay loop in Attach knows to stop.
    if (sink_ && !sink_->Write(bytes)) sink_.reset();  // the run goes on without it
    return sink_ != nullptr;
}

SetupLog& ProcessLog() {
    // Built on first use, so lines logged before any file is opened are kept until Attach.
    static SetupLog log;
    return log;
}

std::string FormatLogLine(const LogTime& time, const std::u16string& text) {
    std::string stamp;
    // Each field is reduced modulo its width, so the stamp always has the fixed form yyyy-mm-dd
    // hh:mm:ss.mmm followed by two spaces.
    AppendDecimal(stamp, time.year % 10000u, 4);
    stamp += '-';
    AppendDecimal(stamp, time.month % 100u, 2);
    stamp += '-';
    AppendDecimal(stamp, time.day % 100u, 2);
    stamp += ' ';
    AppendDecimal(stamp, time.hour % 100u, 2);
    stamp += ':';
    AppendDecimal(stamp, time.minute % 100u, 2);
    stamp += ':';
    AppendDecimal(stamp, time.second % 100u, 2);
    stamp += '.';
    AppendDecimal(stamp, time.millisecond % 1000u, 3);
    stamp += "  ";
    // Line breaks inside the text become spaces, so each entry stays on one log line.
    std::u16string flat = text;
    for (char16_t& c : flat) {
        if (c == u'\r' || c == u'\n') c = u' ';
    }
    return stamp + Utf8(flat) + "\r\n";
}

std::u16string LogFileName(const std::u16string& productName, const LogTime& start) {
    // An empty product name becomes "Setup", and a name like "A:B" becomes "A_B". The start stamp
    // follows as _yyyymmdd_hhmmss.log.
    std::u16string name = productName.empty() ? u"Setup" : productName.substr(0, kMaxProductChars);
    for (char16_t& c : name) {
        if (IsUnfitForFileName(c)) c = u'_';
    }
    std::string stamp = "_";
    AppendDecimal(stamp, start.year % 10000u, 4);
    AppendDecimal(stamp, start.month % 100u, 2);
    AppendDecimal(stamp, start.day % 100u, 2);
    stamp += '_';
    AppendDecimal(stamp, start.hour % 100u, 2);
    AppendDecimal(stamp, start.minute % 100u, 2);
    AppendDecimal(stamp, start.second % 100u, 2);
    stamp += ".log";
    return name + Widen(stamp.c_str());
}

std::u16string ResultText(ResultCode code, const std::u16string& systemMessage) {
    std::string number = "0x";
    // The code is written as "0x" followed by its hexadecimal form from AppendHex8.
    AppendHex8(number, static_cast<uint32_t>(code));
    std::u16string text = Widen(number.c_str());
    std::u16string meaning;
    // An engine code gets its fixed name. Any other code uses the system message, trimmed of
    // trailing CR, LF, spaces and dots, with inner breaks flattened. An empty meaning leaves only
    // the number.
    if (const char16_t* name = EngineResultName(code)) {
        meaning = name;
    } else {
        meaning = systemMessage;
        while (!meaning.empty() && (meaning.back() == u'\r' || meaning.back() == u'\n' ||
                                    meaning.back() == u' ' || meaning.back() == u'.')) {
            meaning.pop_back();
        }
        for (char16_t& c : meaning) {
            if (c == u'\r' || c == u'\n') c = u' ';
        }
    }
    if (!meaning.empty()) text += u" (" + meaning + u")";
    return text;
}

// Null for codes that are not the engine's own; SystemMessageText uses this to skip the system
// lookup for engine codes.
const char16_t* EngineResultName(ResultCode code) {
    switch (code) {
    case RESULT_OK: return u"success";
    case ERR_OUT_OF_MEMORY: return u"ERR_OUT_OF_MEMORY: out of memory";
    case ERR_BAD_DATA: return u"ERR_BAD_DATA: malformed data or undefined variable";
    case ERR_BUFFER_TOO_SMALL: return u"ERR_BUFFER_TOO_SMALL: buffer too small";
    case ERR_INVALID_PARAMETER: return u"ERR_INVALID_PARAMETER: missing or empty attribute";
    case ERR_NOT_FOUND: return u"ERR_NOT_FOUND: not found";
    case ERR_CANCELLED: return u"ERR_CANCELLED: cancelled";
    case ERR_XML_NO_ATTRIBUTE: return u"ERR_XML_NO_ATTRIBUTE: missing attribute";
    case ERR_XML_PARSE: return u"ERR_XML_PARSE: not well-formed XML";
    case ERR_SCRIPT_INCOMPLETE: return u"ERR_SCRIPT_INCOMPLETE: the script lacks what the action needs";
    case ERR_FAILED: return u"ERR_FAILED: failed";
    default: return nullptr;
    }
}

// Describes a process exit code for the log; any code not listed reads "unknown".
const char16_t* ExitCodeMeaning(uint32_t exitCode) {
    switch (exitCode) {
    case 0: return u"success";
    case 3010: return u"success, a restart completes it";
    case 1602: return u"cancelled by the user";
    case 1603: return u"failed";
    case 1605: return u"the product is not installed";
    case 1638: return u"another version of the product is installed";
    case 1618: return u"another installation of this product is running";
    case 1639: return u"the command line cannot be used";
    default: return u"unknown";
    }
}

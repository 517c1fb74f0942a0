#include "appcore/LogFile.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>

#include "appcore/Lock.h"
#include "appcore/TemporaryNames.h"
#include "sysutil/DirectoryUtils.h"
#include "sysutil/Handles.h"
#include "sysutil/TemporaryItems.h"
#include "sysutil/TemporaryNameRules.h"

namespace {

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// How many numbered names the default log tries ("name (2).log", ...).
constexpr uint32_t MAX_DEFAULT_LOG_NAMES = 100;

Lock g_pathLock;
std::u16string g_path;

// A handle of its own on the log file for WriteEmergencyLogLine, kept until
// the process ends (the sink's handle goes when the log is closed).
HANDLE volatile g_emergencyFile = nullptr;

// Writes `value` as `digits` decimal digits at `out`.
char* PutDecimal(char* out, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

// Appends to one file; every write goes to the end, also when another
// process (the uninstaller's launcher or copy) appends to the same file.
class FileSink : public LogSink {
public:
    explicit FileSink(HANDLE file) : file_(file) {}
    bool Write(const std::string& bytes) override {
        DWORD written = 0;
        return WriteFile(file_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) &&
               written == bytes.size();
    }

private:
    UniqueHandle file_;
};

}  // namespace

LogTime LogTimeNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    LogTime time;
    time.year = now.wYear;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    time.millisecond = now.wMilliseconds;
    return time;
}

LogTime LogStartTime() {
    static const LogTime start = LogTimeNow();
    return start;
}

void LogText(const std::u16string& text) {
    ProcessLog().Line(LogTimeNow(), text);
}

void LogFormat(const wchar_t* format, ...) {
    wchar_t buffer[2048];
    va_list arguments;
    va_start(arguments, format);
    int n = _vsnwprintf(buffer, sizeof buffer / sizeof buffer[0], format, arguments);
    va_end(arguments);
    // A text that does not fit is cut, never written past the buffer.
    buffer[sizeof buffer / sizeof buffer[0] - 1] = L'\0';
    if (n < 0) n = static_cast<int>(wcslen(buffer));
    LogText(std::u16string(reinterpret_cast<const char16_t*>(buffer)));
}

void LogResult(const std::u16string& what, ResultCode code) {
    LogText(what + u": " + ResultText(code, SystemMessageText(code)));
}

std::u16string SystemMessageText(ResultCode code) {
    if (EngineResultName(code) != nullptr) return std::u16string();
    wchar_t buffer[512] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
    if (n == 0) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

namespace {

// Attaches the open `file` (appending) as the process's log at `path`.
bool AttachLogFile(HANDLE file, const std::u16string& path) {
    std::unique_ptr<FileSink> sink(new FileSink(file));
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file, &size) && size.QuadPart == 0) {
        // Editors then read the file as UTF-8 on every system.
        if (!sink->Write("\xEF\xBB\xBF")) return false;
    }
    {
        LockHolder hold(g_pathLock);
        g_path = path;
    }
    HANDLE emergency = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &emergency, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) &&
        InterlockedCompareExchangePointer(const_cast<PVOID*>(&g_emergencyFile), emergency, nullptr) != nullptr) {
        CloseHandle(emergency);
    }
    ProcessLog().Attach(std::move(sink));
    return true;
}

}  // namespace

namespace {

// FILE_APPEND_DATA alone: each write lands at the end of the file.
HANDLE OpenForAppending(const std::u16string& path) {
    return CreateFileW(W(path), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The directory that holds `path`, made absolute and ending in a backslash;
// empty when the path names none.
std::u16string DirectoryOf(const std::u16string& path) {
    wchar_t full[MAX_PATH * 4];
    const DWORD size = sizeof full / sizeof full[0];
    const DWORD n = GetFullPathNameW(W(path), size, full, nullptr);
    if (n == 0 || n >= size) return std::u16string();
    const std::u16string text(reinterpret_cast<const char16_t*>(full), n);
    const size_t slash = text.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
}

}  // namespace

bool OpenLogFile(const std::u16string& path) {
    if (path.empty() || ProcessLog().Attached()) return false;
    HANDLE file = OpenForAppending(path);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        // The administrator named a folder that is not there yet: it is made,
        // as a log written into a new folder of its own is a common wish.
        const std::u16string directory = DirectoryOf(path);
        if (!directory.empty() && CreateDirectoryTree(directory.c_str()) == RESULT_OK) file = OpenForAppending(path);
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    return AttachLogFile(file, path);
}

void WriteEmergencyLogLine(const char* text) {
    HANDLE file = g_emergencyFile;
    if (file == nullptr || text == nullptr) return;
    // "YYYY-MM-DD hh:mm:ss.mmm  ", as every line of the log starts.
    char line[kEmergencyLineBytes + 32];
    SYSTEMTIME now;
    GetLocalTime(&now);
    char* out = line;
    out = PutDecimal(out, now.wYear % 10000u, 4);
    *out++ = '-';
    out = PutDecimal(out, now.wMonth % 100u, 2);
    *out++ = '-';
    out = PutDecimal(out, now.wDay % 100u, 2);
    *out++ = ' ';
    out = PutDecimal(out, now.wHour % 100u, 2);
    *out++ = ':';
    out = PutDecimal(out, now.wMinute % 100u, 2);
    *out++ = ':';
    out = PutDecimal(out, now.wSecond % 100u, 2);
    *out++ = '.';
    out = PutDecimal(out, now.wMilliseconds % 1000u, 3);
    *out++ = ' ';
    *out++ = ' ';
    for (size_t i = 0; text[i] != '\0' && i < kEmergencyLineBytes; ++i) {
        *out++ = (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    *out++ = '\r';
    *out++ = '\n';
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(out - line), &written, nullptr);
}

bool OpenDefaultLogFile(const std::u16string& productName, const LogTime& start,
                        std::u16string& opened) {
    if (ProcessLog().Attached()) return false;
    wchar_t temp[MAX_PATH] = {};
    DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return false;
    std::u16string dir(reinterpret_cast<const char16_t*>(temp), n);
    if (dir.back() != u'\\') dir.push_back(u'\\');
    const std::u16string name = LogFileName(productName, start);
    // A new file only: a name that is there already (another run's log of
    // the same second, or a link planted ahead of an elevated run) is never
    // opened; the next numbered name is tried instead.
    for (uint32_t number = 1; number <= MAX_DEFAULT_LOG_NAMES; ++number) {
        const std::u16string path = dir + NumberedFileName(name, number);
        UniqueHandle file;
        const ResultCode rc =
            CreateFreshFile(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, file);
        if (rc == RESULT_OK) {
            if (!AttachLogFile(file.Release(), path)) return false;
            opened = path;
            return true;
        }
        const bool somethingThere = GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES;
        if (NextTemporaryNameStep(rc, somethingThere, 1) == TemporaryNameStep::GiveUp) return false;
    }
    return false;
}

std::u16string LogFilePath() {
    LockHolder hold(g_pathLock);
    return ProcessLog().Writing() ? g_path : std::u16string();
}

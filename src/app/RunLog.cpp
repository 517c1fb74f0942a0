/*
 * Writes the log lines about the program itself. LogProgramStart records the executable's path,
 * its file version and bitness, the command line, the system's version and whether the program
 * runs as administrator. LoggedMessageBox shows a box and logs its caption, text and answer.
 * LogExitCode logs the code with its meaning.
 */
#include "app/RunLog.h"

#include "appcore/LogFile.h"
#include "platform/WindowsVersion.h"
#include "sysutil/FileUtils.h"
#include "sysutil/FileVersion.h"

namespace {

// Null becomes an empty text, so a missing caption or command line still leaves a whole log line.
// The cast relies on wchar_t being 16 bits, as on Windows.
std::u16string U(const wchar_t* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

const wchar_t* AnswerName(int answer) {
    switch (answer) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"Cancel";
    case IDYES: return L"Yes";
    case IDNO: return L"No";
    // MessageBoxW returns 0 when the box could not be shown.
    case 0: return L"no box (it could not be shown)";
    default: return L"other";
    }
}

// The system's own version numbers; GetVersionEx answers what the
// program's manifest allows it to see.
void LogWindowsVersion() {
    typedef LONG(WINAPI * RtlGetVersionProc)(OSVERSIONINFOW*);
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    RtlGetVersionProc getVersion =
        ntdll ? reinterpret_cast<RtlGetVersionProc>(
                    reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    // Without RtlGetVersion, or on a nonzero status, the version numbers are logged as zeros.
    if (!getVersion || getVersion(&info) != 0) info = OSVERSIONINFOW();
    const wchar_t* bits = !IsWindows64() ? L"32-bit Windows"
                          : IsWow64()    ? L"64-bit Windows, the program runs under WOW64"
                                         : L"64-bit Windows";
    LogFormat(L"Windows %lu.%lu (build %lu, version code 0x%X), %ls",
              static_cast<unsigned long>(info.dwMajorVersion),
              static_cast<unsigned long>(info.dwMinorVersion),
              static_cast<unsigned long>(info.dwBuildNumber),
              static_cast<unsigned>(GetWindowsVersionCode()), bits);
}

}  // namespace

void LogProgramStart(bool administrator) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path of MAX_PATH characters or more comes back cut short. It is then logged empty, and the
    // version stays "unknown".
    if (n == 0 || n >= MAX_PATH) path[0] = L'\0';
    FileVersion version;
    wchar_t versionText[64] = L"unknown";
    if (path[0] && ReadFileVersion(reinterpret_cast<const char16_t*>(path), version) == RESULT_OK) {
        // At most 63 characters are written, and index 63 is set below because _snwprintf leaves
        // no terminator when the text fills the count.
        _snwprintf(versionText, 63, L"%u.%u.%u.%u", version.major, version.minor, version.build,
                   version.revision);
        versionText[63] = L'\0';
    }
    // sizeof(void*) * 8 gives 32 or 64, the bitness of the running build.
    LogFormat(L"Program: %ls (version %ls, %d-bit)", path, versionText,
              static_cast<int>(sizeof(void*) * 8));
    LogText(u"Command line: " + U(GetCommandLineW()));
    LogWindowsVersion();
    LogText(administrator ? u"Administrator: yes" : u"Administrator: no");
}

int LoggedMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags) {
    int answer = MessageBoxW(owner, text, caption, flags);
    LogText(u"Box: " + U(caption) + u": " + U(text) + u" -> " + U(AnswerName(answer)));
    return answer;
}

void LogExitCode(uint32_t code) {
    LogFormat(L"Exit code: %lu (%ls)", static_cast<unsigned long>(code),
              reinterpret_cast<const wchar_t*>(ExitCodeMeaning(code)));
}

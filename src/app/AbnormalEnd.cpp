// The abnormal end works from storage of its own: the notes are copied into
// buffers set aside when the first is made, the package directory is walked with
// one fixed path buffer and FindFirstFile on the stack, and the log line is
// written straight to the file. Nothing here allocates once the end has
// begun, formats text or shows anything.
#include "app/AbnormalEnd.h"

#include <csignal>
#include <cstdlib>
#include <cwchar>

#include "appcore/ExitCode.h"
#include "appcore/LogFile.h"

namespace {

// Room for the longest path the system's file functions take.
constexpr size_t kPathChars = 32768;
// Directories nested deeper than this are left to the clean-up at the next
// start of the system (the package's own depth is bounded far below it);
// each level of the walk costs one WIN32_FIND_DATAW on the stack.
constexpr int kMaxDepth = 64;
// How long the end waits for a note being written on another thread.
constexpr int kNoteLockTries = 200;

SRWLOCK g_noteLock = SRWLOCK_INIT;
// The package directory in the form the file functions take at any length,
// without its trailing backslash; null or empty: none. Then the walk's
// path, which only the ending thread uses. Both are set aside with the
// first note of a directory, from pages of their own (not in the image:
// a run that never makes a directory does not carry them).
wchar_t* g_packageDir = nullptr;
wchar_t* g_walkPath = nullptr;
HANDLE g_instance = nullptr;
HANDLE g_packageLock = nullptr;

// The thread that ends the process; 0 until one does.
volatile LONG g_endingThread = 0;

bool IsDotOrDotDot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Removes one entry that is no directory to walk into: a file, or a link
// (a directory that is a reparse point goes without what it points to).
void RemoveEntry(const wchar_t* path, DWORD attributes) {
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path) : DeleteFileW(path);
    if (!removed) MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Removes the directory g_walkPath[0, length) with everything in it. What
// cannot go now (a file held open) is left to the next restart, as the
// regular clean-up leaves it.
void RemoveTree(size_t length, int depth) {
    wchar_t* const path = g_walkPath;
    if (length + 3 > kPathChars) return;
    path[length] = L'\\';
    path[length + 1] = L'*';
    path[length + 2] = L'\0';
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(path, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotOrDotDot(found.cFileName)) continue;
            const size_t nameLength = wcslen(found.cFileName);
            if (length + 1 + nameLength + 3 > kPathChars) continue;
            wmemcpy(path + length + 1, found.cFileName, nameLength + 1);
            const DWORD attributes = found.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                if (depth < kMaxDepth) RemoveTree(length + 1 + nameLength, depth + 1);
            } else {
                RemoveEntry(path, attributes);
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    path[length] = L'\0';
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (!RemoveDirectoryW(path)) MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

void RemovePackageDir() {
    if (g_packageDir == nullptr) return;
    const size_t length = wcslen(g_packageDir);
    if (length == 0) return;
    wmemcpy(g_walkPath, g_packageDir, length + 1);
    const DWORD attributes = GetFileAttributesW(g_walkPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveEntry(g_walkPath, attributes);
        return;
    }
    RemoveTree(length, 0);
}

// Appends `text` to `line` (of `capacity` bytes, NUL-terminated), cut to fit.
void Append(char* line, size_t capacity, const char* text) {
    size_t at = strlen(line);
    while (*text != '\0' && at + 1 < capacity) line[at++] = *text++;
    line[at] = '\0';
}

// The ways out that bypass EndAbnormally otherwise.
void OnAbortSignal(int) { EndAbnormally("abort"); }

DWORD WINAPI EndAfterStackOverflow(void*) { EndAbnormally("stack overflow"); }

// A stack overflow is met first here, before the system looks for a
// handler: the filter below comes too late in a 64-bit process, where the
// search for a handler itself needs more stack than is left.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    if (code != EXCEPTION_STACK_OVERFLOW || g_endingThread != 0) return EXCEPTION_CONTINUE_SEARCH;
    HANDLE thread = CreateThread(nullptr, 256 * 1024, EndAfterStackOverflow, nullptr, 0, nullptr);
    if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
    EndAbnormally("stack overflow");
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    if (code == EXCEPTION_STACK_OVERFLOW && g_endingThread == 0) {
        // This thread has a few pages of stack left, too few for the walk
        // of the package directory: a thread of its own ends the process.
        // (Not when the end is under way already: its thread might be this
        // one, which the new thread would then wait for.)
        HANDLE thread = CreateThread(nullptr, 256 * 1024, EndAfterStackOverflow, nullptr, 0, nullptr);
        if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
        EndAbnormally("stack overflow");
    }
    EndAbnormally(code == EXCEPTION_ACCESS_VIOLATION ? "access violation" : "unhandled system exception");
}

}  // namespace

void NoteAbnormalEndPackageDir(const std::u16string& directory) {
    // The full path, and its form for paths of any length, are made here,
    // while memory may still be had; the note itself only copies.
    std::wstring full;
    if (!directory.empty()) {
        const wchar_t* given = reinterpret_cast<const wchar_t*>(directory.c_str());
        const DWORD needed = GetFullPathNameW(given, 0, nullptr, nullptr);
        if (needed != 0) {
            full.resize(needed);
            const DWORD got = GetFullPathNameW(given, needed, &full[0], nullptr);
            full.resize(got < needed ? got : 0);
        }
        while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
        if (full.size() >= 2 && full[1] == L':') {
            full.insert(0, L"\\\\?\\");
        } else if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\' && full.compare(0, 4, L"\\\\?\\") != 0 &&
                   full.compare(0, 4, L"\\\\.\\") != 0) {
            full.replace(0, 2, L"\\\\?\\UNC\\");
        }
        // A root or a path beyond the buffer is no directory to remove.
        if (full.size() <= 7 || full.size() >= kPathChars) full.clear();
    }
    AcquireSRWLockExclusive(&g_noteLock);
    if (g_packageDir == nullptr && !full.empty()) {
        void* pages = VirtualAlloc(nullptr, 2 * kPathChars * sizeof(wchar_t), MEM_COMMIT | MEM_RESERVE,
                                   PAGE_READWRITE);
        if (pages != nullptr) {
            g_packageDir = static_cast<wchar_t*>(pages);
            g_walkPath = g_packageDir + kPathChars;
        }
    }
    if (g_packageDir != nullptr) wmemcpy(g_packageDir, full.c_str(), full.size() + 1);
    ReleaseSRWLockExclusive(&g_noteLock);
}

void NoteAbnormalEndPackageLock(HANDLE lock) {
    AcquireSRWLockExclusive(&g_noteLock);
    g_packageLock = lock;
    ReleaseSRWLockExclusive(&g_noteLock);
}

void NoteAbnormalEndInstance(HANDLE mutex) {
    AcquireSRWLockExclusive(&g_noteLock);
    g_instance = mutex;
    ReleaseSRWLockExclusive(&g_noteLock);
}

void InstallAbnormalEndHandlers() {
    // The C runtime's abort would show its own box before it raises the
    // signal: its reports go to the (absent) console instead.
    _set_error_mode(_OUT_TO_STDERR);
    // std::terminate comes here too: its default handler is bound to
    // abort (a handler set with std::set_terminate would bring the C++
    // runtime's exception machinery into the stub).
    signal(SIGABRT, OnAbortSignal);
    SetUnhandledExceptionFilter(OnUnhandledException);
    AddVectoredExceptionHandler(1, OnStackOverflow);
    // A stack overflow is reported on the thread whose stack ran out: the
    // system keeps this much of it back for the filter above, which needs
    // more than the few bytes it keeps by default in a 64-bit process.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
}

void EndAbnormally(const char* reason) {
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    const LONG first = InterlockedCompareExchange(&g_endingThread, self, 0);
    if (first == self) {
        // A failure inside the end itself: no second try.
        TerminateProcess(GetCurrentProcess(), EXIT_SETUP_FAILED);
        ExitProcess(EXIT_SETUP_FAILED);
    }
    if (first != 0) {
        // Another thread is ending the process; this one waits for it.
        for (;;) Sleep(INFINITE);
    }

    char line[kEmergencyLineBytes];
    line[0] = '\0';
    Append(line, sizeof line, "The installer ends abnormally (");
    Append(line, sizeof line, reason != nullptr ? reason : "unknown failure");
    Append(line, sizeof line, "); exit code 1603");
    WriteEmergencyLogLine(line);

    // A note being written on another thread is waited for a moment; one
    // that never ends (that thread stopped inside it) is not.
    bool locked = false;
    for (int i = 0; i < kNoteLockTries && !(locked = TryAcquireSRWLockExclusive(&g_noteLock)); ++i) Sleep(10);
    if (locked) {
        if (g_packageLock != nullptr) CloseHandle(g_packageLock);
        g_packageLock = nullptr;
        RemovePackageDir();
        if (g_instance != nullptr) CloseHandle(g_instance);
        g_instance = nullptr;
    }
    TerminateProcess(GetCurrentProcess(), EXIT_SETUP_FAILED);
    ExitProcess(EXIT_SETUP_FAILED);
}

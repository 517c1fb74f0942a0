#pragma once
// Platform queries: 64-bit Windows, WOW64, file-system redirection and a
// coded Windows version. Functions that older Windows versions lack are
// looked up at run time; a missing one makes the query answer "no".
#include <cstdint>

// True on 64-bit Windows (x64 or Itanium).
bool IsWindows64();

// True when this 32-bit process runs under WOW64.
bool IsWow64();

// off = true switches WOW64 file-system redirection off for the calling
// thread, false switches it back. One saved value for the whole process:
// calls come in pairs on one thread.
void SetFsRedirection(bool off);

// Windows 10 0x1000, 8.1 0x603, 8 0x408, 7 0x407, Vista 0x225, XP 0x121,
// 2000 0x120, servers and older systems as their table says; 0xFFFFFFFF for
// anything else.
uint32_t GetWindowsVersionCode();

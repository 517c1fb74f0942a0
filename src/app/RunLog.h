#pragma once
// The installer's own lines in the run's log (see appcore/SetupLog.h): the
// facts of the start, every message box with its answer, the exit code.
#include <windows.h>

#include <cstdint>
#include <string>

// Program path, file version and bitness, the command line, the Windows
// version and WOW64, and whether the process runs as an administrator.
void LogProgramStart(bool administrator);

// Shows a message box and logs its caption, text and answer.
int LoggedMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);

// "Exit code: 1603 (failed)".
void LogExitCode(uint32_t code);

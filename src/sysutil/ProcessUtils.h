#pragma once
// Starting a program through the shell and ending running processes.
#include <windows.h>

#include <cstdint>

#include "ResultCode.h"

// Starts `program` with `parameters` (null or empty for none) through the
// shell's default verb, hidden or shown normally. `waitMs` 0 returns at once,
// INFINITE waits until the program ends, anything else waits at most that
// long. Neither the outcome of the wait nor the program's exit code is
// examined. Returns 0, ERR_INVALID_PARAMETER for an empty program, or the
// shell's error when the program cannot be started.
ResultCode LaunchProcess(const char16_t* program, const char16_t* parameters, bool hidden,
                         uint32_t waitMs);

// Ends every process whose executable is `name`: a full path matches only
// processes started from exactly that file, a bare file name ('tool.exe')
// every process with an executable of that name; both without regard to
// case. A process with a top-level window gets WM_CLOSE and half a second
// before it is terminated. The calling process itself is never ended.
// Returns 0 when nothing matches or every match ended, ERR_INVALID_PARAMETER
// for an empty name, the error of EnumProcesses, or the error of the last
// match that could not be terminated.
ResultCode KillProcessesByPath(const char16_t* name);

// Ends one process (WM_CLOSE first when it has a window). True when the
// process has ended; false when it cannot be opened or still runs.
bool KillProcessById(uint32_t processId);

// Enables or disables one privilege ("SeDebugPrivilege") in the process
// token. True when the privilege was adjusted.
bool EnablePrivilege(const char16_t* name, bool enable);

// The first top-level window in Z order, visible or not, that belongs to the
// process; null when it has none.
HWND FindProcessWindow(uint32_t processId);

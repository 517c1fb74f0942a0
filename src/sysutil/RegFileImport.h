#pragma once
// Importing a registry script (a .reg file) with the system's registry
// editor.
#include <cstdint>
#include <string>

#include "ResultCode.h"

// The registry editor that imports into the wanted view: on 64-bit Windows
// "<windows directory>\regedit.exe" (the 64-bit editor) when key64 is
// non-zero and "<windows directory>\SysWOW64\regedit.exe" (the 32-bit one)
// when it is zero; on 32-bit Windows always "<windows directory>\regedit.exe".
// The windows directory is the system's (GetSystemWindowsDirectoryW).
// Returns 0, or the system's error when the directory cannot be read.
ResultCode RegistryEditorPath(int32_t key64, char16_t* buffer, uint32_t capacity);

// Runs the registry editor chosen by RegistryEditorPath silently ("/s") on
// `path`, hidden, and waits until it ends. The path is passed in quotation
// marks, so a path with spaces ('C:\Program Files\...') reaches the editor
// whole. Returns 0 once the editor was started and has ended (its exit code
// says nothing and is not examined), ERR_INVALID_PARAMETER for a null or
// empty path, or the error of starting the editor (LaunchProcess; 2 when the
// editor does not exist). While a run's transaction is open, the keys and
// values the script names are saved first (SaveRegFileBeforeImport); when
// that fails the editor is not started and the saver's failure is returned.
ResultCode ImportRegFile(const char16_t* path, int32_t key64);

// The first key of the registry script at `path` below another root than
// HKEY_CURRENT_USER, as "HKEY_LOCAL_MACHINE\SOFTWARE\Vendor", in `other`;
// empty when every key it names is the current user's (what a per-user
// installation may import). 0; the system's error when the file cannot be
// read (a missing file is none: the editor imports nothing from it),
// ERR_BAD_DATA when its text cannot be decoded, ERR_INVALID_PARAMETER for
// no path.
ResultCode FindRegFileKeyOutsideUser(const char16_t* path, std::u16string& other);

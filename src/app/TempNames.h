#pragma once
// Where the installer puts its temporary things and how it picks free names
// there: the temporary directory, the running program's own path, and the
// drawing of numbers for names such as "ZerpaneV2Package_%08X".
#include <windows.h>

#include <cstdint>
#include <string>

// rand() gives at most 32768 numbers; twice as many draws without a free
// name means the directory is full of our names (or something else is
// wrong), and the caller should give up rather than spin.
constexpr uint32_t MAX_NAME_DRAWS = 65536;

// The next number from `draw`, or from rand() when `draw` is null.
uint32_t DrawNameNumber(uint32_t (*draw)());

// Whether a creation of `name` that failed with `error` failed because the
// name is taken: the system says so, or (a file name that is a directory
// answers access denied) something of that name exists.
bool IsNameTaken(DWORD error, const std::u16string& name);

// The system's temporary directory with its trailing backslash; false when
// it cannot be had within MAX_PATH.
bool TemporaryDirectory(std::u16string& out);

// The full path of the running executable; empty when it does not fit
// MAX_PATH.
std::u16string ModulePath();

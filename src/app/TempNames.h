#pragma once
// Where the installer puts its temporary things: the temporary directory
// and the running program's own path. The items themselves are made by
// sysutil/TemporaryItems.
#include <windows.h>

#include <cstdint>
#include <string>

// The system's temporary directory with its trailing backslash; false when
// it cannot be had within MAX_PATH.
bool TemporaryDirectory(std::u16string& out);

// The full path of the running executable; empty when it does not fit
// MAX_PATH.
std::u16string ModulePath();

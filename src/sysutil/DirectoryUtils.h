#pragma once
// Making directories exist and bringing directory paths into one form.
// Paths are UTF-16 (16-bit units on every target).
#include <string>

#include "ResultCode.h"

// Creates every missing directory along `path`. A path that holds a '.'
// anywhere is taken as a file path: only the directories before its last
// backslash are created. Returns 0, ERR_INVALID_PARAMETER for a path shorter
// than 4 characters, or the system's error of the failing creation. In a
// run's transaction the outermost directory it makes is saved first
// (SaveDirectoryBeforeCreate), and that saver's failure creates nothing.
// Callers that mean a directory pass it with a trailing backslash, so that a
// directory such as 'App 1.0' is created in full.
ResultCode CreateDirectoryTree(const char16_t* path);

// True when the path exists and is a directory.
bool IsDirectory(const char16_t* path);

// Appends '\', collapses doubled backslashes (one pass from the left), then
// turns every '/' into '\'.
std::u16string NormalizeDirPath(const std::u16string& path);

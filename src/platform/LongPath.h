#pragma once
// Paths of any length for the system's file functions. Without a prefix
// they take at most MAX_PATH characters (a directory 12 fewer); with
// "\\?\" they take any length, but then apply none of their usual rules:
// '/' is no separator, and doubled separators, "." and ".." are not
// resolved. The installer builds its paths by joining texts (a directory
// ending in a backslash and a package path starting with one), so a long
// path gets those rules applied here before it gets the prefix.
#include <string>

// Paths of this many characters or more are given the prefix: the limit of
// a directory's path (MAX_PATH less room for an 8.3 name).
constexpr size_t kLongPathChars = 248;

// `path` in the form the system's file functions take at any length. An
// absolute path ("C:\..." or "\\server\share\...") of kLongPathChars
// characters or more comes back as "\\?\C:\..." or "\\?\UNC\server\share\...",
// with every '/' turned into '\', doubled separators collapsed, "."
// components dropped and ".." components taking away the component before
// them (never the drive or the share); a trailing separator is kept.
// Shorter paths, relative paths and paths that already carry "\\?\" or
// "\\.\" come back unchanged.
std::u16string ExtendedLengthPath(const std::u16string& path);

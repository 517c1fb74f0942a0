#pragma once
// Where extraction sends its bytes: the only part of it that differs
// between the installer and the packer on the build machine.
#include <cstdio>

// Opens `path` for writing in binary mode. Windows: the file must not exist
// (CREATE_NEW, a link at the name never followed): the installer extracts
// into a package directory it has just made, so a name that is there
// already was planted, and the extraction fails rather than write through
// it. Natively (`zpack extract`): the path in UTF-8 with every backslash
// taken as '/', an existing file replaced ("wb"). Returns null when it
// cannot be opened.
std::FILE* OpenPackageOutputFile(const char16_t* path);

// Creates every missing directory of `path` (a directory path; a trailing
// separator is allowed). A component that exists must be a directory (on
// Windows: a real one, not a link). Paths shorter than four characters (a
// drive root, a bare name) need nothing created. False when a directory
// cannot be made.
bool CreatePackageOutputDirectories(const char16_t* path);

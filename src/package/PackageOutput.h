#pragma once
// Where extraction sends its bytes: the only part of it that differs
// between the installer and the packer on the build machine.
#include <cstdio>

// Opens `path` for writing in binary mode, replacing any existing file
// ("wb"). Windows: _wfopen of the UTF-16 path. Natively: the path in UTF-8
// with every backslash taken as '/'. Returns null when it cannot be opened.
std::FILE* OpenPackageOutputFile(const char16_t* path);

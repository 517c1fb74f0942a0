#include "package/PackageOutput.h"

#include <cwchar>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units must be two bytes");

std::FILE* OpenPackageOutputFile(const char16_t* path) {
    return _wfopen(reinterpret_cast<const wchar_t*>(path), L"wb");
}

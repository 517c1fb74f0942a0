#include "package/PackageOutput.h"

#include <cwchar>
#include <string>

#include "sysutil/LongPath.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units must be two bytes");

std::FILE* OpenPackageOutputFile(const char16_t* path) {
    // Any length: a deep package path below a long temporary directory.
    const std::u16string extended = ExtendedLengthPath(path);
    return _wfopen(reinterpret_cast<const wchar_t*>(extended.c_str()), L"wb");
}

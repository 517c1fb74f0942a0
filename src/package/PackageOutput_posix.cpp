#include "package/PackageOutput.h"

#include <string>

#include "text/CodePage.h"

std::FILE* OpenPackageOutputFile(const char16_t* path) {
    std::u16string wide(path);
    std::string native;
    if (!EncodeFromWide(CODEPAGE_UTF8, wide.data(), wide.size(), native)) return nullptr;
    for (char& c : native)
        if (c == '\\') c = '/';
    return std::fopen(native.c_str(), "wb");
}

#include "appcore/TemporaryNames.h"

#include <cstdio>

namespace {

// Paths go to system calls whose buffers hold 260 characters with the NUL.
constexpr size_t kMaxPathChars = 259;

std::u16string Ascii(const char* text) {
    std::u16string out;
    while (*text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text++)));
    return out;
}

std::u16string TempName(const std::u16string& tempDir, const char* format, uint32_t number) {
    char tail[64];
    std::snprintf(tail, sizeof(tail), format, static_cast<unsigned>(number));
    std::u16string name = tempDir + Ascii(tail);
    if (name.size() > kMaxPathChars) name.resize(kMaxPathChars);
    return name;
}

}  // namespace

std::u16string PackageDirName(const std::u16string& tempDir, uint32_t number) {
    return TempName(tempDir, "ZerpaneV2Package_%08X\\", number);
}

std::u16string UninstallerCopyName(const std::u16string& tempDir, uint32_t number) {
    return TempName(tempDir, "Uninstallation_%08X.exe", number);
}

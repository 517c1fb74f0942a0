#include "appcore/TemporaryNames.h"

#include <string>

#include "text/NumberText.h"

namespace {

// Paths go to system calls whose buffers hold 260 characters with the NUL.
constexpr size_t kMaxPathChars = 259;

std::u16string Ascii(const char* text) {
    std::u16string out;
    while (*text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text++)));
    return out;
}

// "<prefix><number as eight hexadecimal digits><suffix>" in `tempDir`.
std::u16string TempName(const std::u16string& tempDir, const char* prefix, uint32_t number,
                        const char* suffix) {
    std::string tail = prefix;
    AppendHex8(tail, number);
    tail += suffix;
    std::u16string name = tempDir + Ascii(tail.c_str());
    if (name.size() > kMaxPathChars) name.resize(kMaxPathChars);
    return name;
}

}  // namespace

std::u16string PackageDirName(const std::u16string& tempDir, uint32_t number) {
    return TempName(tempDir, "ZerpaneV2Package_", number, "\\");
}

std::u16string UninstallerCopyName(const std::u16string& tempDir, uint32_t number) {
    return TempName(tempDir, "Uninstallation_", number, ".exe");
}

std::u16string SelfDeleteCommandLine(const std::u16string& comspec, const std::u16string& path) {
    return u"\"" + comspec + u"\" /c del \"" + path + u"\"";
}

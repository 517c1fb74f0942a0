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

std::u16string NumberedFileName(const std::u16string& name, uint32_t number) {
    if (number <= 1) return name;
    std::string suffix = " (" + std::to_string(number) + ")";
    const size_t separator = name.find_last_of(u"\\/");
    const size_t dot = name.rfind(u'.');
    const size_t at = (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator))
                          ? name.size()
                          : dot;
    return name.substr(0, at) + Ascii(suffix.c_str()) + name.substr(at);
}

bool SelfDeleteCommand(const std::u16string& systemDir, const std::u16string& path, std::u16string& command,
                       std::u16string& workingDir) {
    const size_t slash = path.rfind(u'\\');
    if (systemDir.empty() || slash == std::u16string::npos || slash == 0 || slash + 1 >= path.size()) return false;
    const std::u16string name = path.substr(slash + 1);
    for (char16_t c : name)
        if (c == u'%' || c == u'!' || c == u'"' || c < 0x20) return false;
    std::u16string interpreter = systemDir;
    if (interpreter.back() != u'\\') interpreter.push_back(u'\\');
    interpreter += u"cmd.exe";
    command = u"\"" + interpreter + u"\" /d /c del \"" + name + u"\"";
    workingDir = path.substr(0, slash + 1);
    return true;
}

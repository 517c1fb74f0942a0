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
    std::u16string system = systemDir;
    if (system.back() != u'\\') system.push_back(u'\\');
    // The file is free only once the system has let go of the ended
    // process's image, which may come after the interpreter has started
    // (it runs on another processor): the deletion is tried again after
    // about two and then five more seconds, the pauses being the system
    // directory's ping (never one the PATH names). The command starts with
    // "del", not a quote, so that the interpreter strips no quotes from it.
    const std::u16string del = u"del /f /q \"" + name + u"\" >nul 2>nul";
    const std::u16string ifHeld = u" & if exist \"" + name + u"\" \"" + system + u"ping.exe\" -n ";
    command = u"\"" + system + u"cmd.exe\" /d /c " + del + ifHeld + u"3 127.0.0.1 >nul & " + del + ifHeld +
              u"6 127.0.0.1 >nul & " + del;
    workingDir = path.substr(0, slash + 1);
    return true;
}

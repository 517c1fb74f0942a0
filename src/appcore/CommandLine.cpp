#include "appcore/CommandLine.h"

namespace {

char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsIgnoringCase(const std::u16string& text, const char16_t* literal) {
    size_t i = 0;
    for (; i < text.size() && literal[i] != 0; ++i) {
        if (FoldAscii(text[i]) != FoldAscii(literal[i])) return false;
    }
    return i == text.size() && literal[i] == 0;
}

// Paths are bounded to the system's 260 characters including the NUL.
constexpr size_t kMaxPathChars = 259;

}  // namespace

CommandLineSwitches ReadSwitches(const std::vector<std::u16string>& arguments) {
    CommandLineSwitches switches;
    for (const std::u16string& argument : arguments) {
        if (EqualsIgnoringCase(argument, u"/SILENT") || EqualsIgnoringCase(argument, u"/S") ||
            EqualsIgnoringCase(argument, u"-S")) {
            switches.silent = true;
        } else if (EqualsIgnoringCase(argument, u"/UNINSTALL")) {
            if (switches.runMode == RUN_MODE_UNSET) switches.runMode = RUN_MODE_UNINSTALL;
        } else if (EqualsIgnoringCase(argument, u"/REPAIR")) {
            if (switches.runMode == RUN_MODE_UNSET) switches.runMode = RUN_MODE_REPAIR;
        } else if (EqualsIgnoringCase(argument, u"/UPGRADE")) {
            if (switches.runMode == RUN_MODE_UNSET) switches.runMode = RUN_MODE_UPGRADE;
        } else if (EqualsIgnoringCase(argument, u"/VERIFY")) {
            if (switches.runMode == RUN_MODE_UNSET) switches.runMode = RUN_MODE_VERIFY;
        }
    }
    return switches;
}

bool IsUninstallerFileName(const std::u16string& modulePath) {
    size_t slash = modulePath.rfind(u'\\');
    if (slash == std::u16string::npos) return false;
    std::u16string name = modulePath.substr(slash + 1, kMaxPathChars);
    for (char16_t& c : name) c = FoldAscii(c);
    return name.find(u"uninstall.exe") != std::u16string::npos;
}

int32_t ChooseRunMode(const CommandLineSwitches& switches, const std::u16string& modulePath) {
    if (switches.runMode != RUN_MODE_UNSET) return switches.runMode;
    return IsUninstallerFileName(modulePath) ? RUN_MODE_UNINSTALLER : RUN_MODE_INSTALL;
}

std::u16string RelaunchParameters(bool silent) {
    std::u16string parameters = u"/UNINSTALL";
    if (silent) parameters += u" /S";
    return parameters;
}


#include "appcore/ActionLists.h"

#include <cstdio>

namespace {

constexpr int32_t kModeInstall = 0;
constexpr int32_t kModeUninstall = 4;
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

const char* MainListName(int32_t mode) {
    // "Insall" is how every setup script spells its install list.
    if (mode == kModeInstall) return "Insall";
    if (mode == kModeUninstall) return "Uninstall";
    return nullptr;
}

const char* FinishListName(int32_t mode) {
    if (mode == kModeInstall) return "Install Finish";
    if (mode == kModeUninstall) return "Uninstall Finish";
    return nullptr;
}

InstallState ClassifyInstalledVersion(const char16_t* installedText, const FileVersion& package) {
    FileVersion installed;  // 0.0.0.0 unless the text parses
    if (installedText) ParseVersionText(installedText, installed);
    switch (CompareVersions(installed, package)) {
        case -1: return INSTALL_STATE_OLDER;
        case 0: return INSTALL_STATE_SAME;
        default: return INSTALL_STATE_NEWER;
    }
}

std::u16string PackageDirName(const std::u16string& tempDir, uint32_t number) {
    return TempName(tempDir, "ZerpaneV2Package_%08X\\", number);
}

std::u16string UninstallerCopyName(const std::u16string& tempDir, uint32_t number) {
    return TempName(tempDir, "Uninstallation_%08X.exe", number);
}

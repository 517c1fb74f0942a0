/*
 * Relates an installed version, as text or parsed, to the package's; null text stays 0.0.0.0.
 */
#include "appcore/InstalledVersion.h"

InstallState ClassifyInstalledVersion(const char16_t* installedText, const FileVersion& package) {
    FileVersion installed;  // 0.0.0.0 unless the text parses
    if (installedText) ParseVersionText(installedText, installed);
    return ClassifyInstalledVersion(installed, package);
}

InstallState ClassifyInstalledVersion(const FileVersion& installed, const FileVersion& package) {
    // Any comparison result other than -1 and 0 counts as newer.
    switch (CompareVersions(installed, package)) {
        case -1: return INSTALL_STATE_OLDER;
        case 0: return INSTALL_STATE_SAME;
        default: return INSTALL_STATE_NEWER;
    }
}

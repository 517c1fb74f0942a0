#pragma once
// How the installed product's version compares with the package's.
#include <cstdint>

#include "sysutil/FileVersion.h"

// What CheckInstalledVersion reports.
enum InstallState : int32_t {
    INSTALL_STATE_NOT_INSTALLED = 0,  // no uninstall key or no "DisplayVersion"
    INSTALL_STATE_SAME = 1,           // the installed version equals the package's
    INSTALL_STATE_OLDER = 2,          // the installed version is lower
    INSTALL_STATE_NEWER = 3,          // the installed version is higher
};

// The state for an installed version text (as read from "DisplayVersion")
// against the package's version. A text that does not parse counts as
// 0.0.0.0.
InstallState ClassifyInstalledVersion(const char16_t* installedText, const FileVersion& package);
// The same for an installed version already parsed (never NOT_INSTALLED).
InstallState ClassifyInstalledVersion(const FileVersion& installed, const FileVersion& package);

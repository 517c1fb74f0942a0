#pragma once
// Which action lists a run mode runs, and the other small decisions of the
// setup controller that need no Windows.
#include <cstdint>
#include <string>

#include "sysutil/FileVersion.h"

// Name of the section that holds the description templates.
constexpr char DESCRIPTIONS_SECTION[] = "ActionDescString";
// Element name of the action lists; the list is chosen by its "name".
constexpr char ACTION_LIST_ELEMENT[] = "Action";

// The main list of a run mode: "Insall" for install (0), "Uninstall" for
// uninstall (4); null for every other mode, which runs no list.
const char* MainListName(int32_t mode);
// The finish list: "Install Finish" (0), "Uninstall Finish" (4), else null.
const char* FinishListName(int32_t mode);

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

// Temporary names: "<tempDir>ZerpaneV2Package_%08X\" and
// "<tempDir>Uninstallation_%08X.exe", `tempDir` ending in a backslash. Cut
// to 259 characters, as the fixed buffers of the system calls hold 260.
std::u16string PackageDirName(const std::u16string& tempDir, uint32_t number);
std::u16string UninstallerCopyName(const std::u16string& tempDir, uint32_t number);

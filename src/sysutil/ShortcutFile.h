#pragma once
// Shell links (".lnk" files) in the all-users shell folders (or, for a
// per-user installation, the user's own), through the shell's link object.
#include <cstdint>

#include "ResultCode.h"

// The shell folders a shortcut can go into (CSIDL values): the all-users
// ones for a per-machine installation.
constexpr int SHORTCUT_FOLDER_PROGRAMS = 0x17;   // CSIDL_COMMON_PROGRAMS
constexpr int SHORTCUT_FOLDER_STARTMENU = 0x16;  // CSIDL_COMMON_STARTMENU
constexpr int SHORTCUT_FOLDER_STARTUP = 0x18;    // CSIDL_COMMON_STARTUP
constexpr int SHORTCUT_FOLDER_DESKTOP = 0x19;    // CSIDL_COMMON_DESKTOPDIRECTORY
// The current user's own, for a per-user installation.
constexpr int SHORTCUT_FOLDER_USER_PROGRAMS = 0x02;   // CSIDL_PROGRAMS
constexpr int SHORTCUT_FOLDER_USER_STARTMENU = 0x0B;  // CSIDL_STARTMENU
constexpr int SHORTCUT_FOLDER_USER_STARTUP = 0x07;    // CSIDL_STARTUP
constexpr int SHORTCUT_FOLDER_USER_DESKTOP = 0x10;    // CSIDL_DESKTOPDIRECTORY

#ifdef _WIN32
// Creates the link `name` (".lnk" appended unless it ends so, ignoring
// case) in the folder `csidl` plus `subfolder` (may be empty or hold several
// levels; missing directories are created, also those whose names hold a
// '.'). The link starts `target` with `arguments` (may be empty) in the
// target's directory, shows its window normally, and takes its icon number
// `iconIndex` from `icon`, or from the target when `icon` is empty.
// Answers the system's error when the folder has no path or the directory
// cannot be created, and the error of saving what undoes the link's write
// in a run's transaction (sysutil/FileUndo.h; the link is then not written);
// otherwise, once the directory exists, the answer is 0, even when the link
// object cannot be made or saved (the link is then missing).
// Initialises COM on the calling thread for the duration of the call.
ResultCode CreateShortcutFile(int csidl, const char16_t* subfolder, const char16_t* name,
                              const char16_t* target, const char16_t* icon, int iconIndex,
                              const char16_t* arguments);
#endif

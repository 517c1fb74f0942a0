#pragma once
// The run modes of the installer: chosen once at start, copied into the
// SetupContext that every action sees.
#include <cstdint>

// What this start of the program does, chosen from the command line or
// the program's file name.
enum RunMode : int32_t {
    RUN_MODE_UNSET = -1,       // the command line has not been read yet
    RUN_MODE_INSTALL = 0,      // install the product
    RUN_MODE_REPAIR = 1,       // "/REPAIR"
    RUN_MODE_UPGRADE = 2,      // "/UPGRADE"
    RUN_MODE_UNINSTALLER = 3,  // started as the installed uninstaller: relaunch from a copy
    RUN_MODE_UNINSTALL = 4,    // "/UNINSTALL": remove the product
    RUN_MODE_VERIFY = 5,       // "/VERIFY": compare the installed product with its record
};

#pragma once
// SetupContext: the run mode and the product's facts, handed to every
// action's Describe and Execute. The controller embeds one and fills it
// while it prepares the setup; the actions of this system do not read it.
#include <cstdint>

#include "actions/RefObject.h"
#include "sysutil/FileVersion.h"
#include "text/EncodedString.h"

// What this start of the program does, chosen from the command line or
// the program's file name.
enum RunMode : int32_t {
    RUN_MODE_UNSET = -1,       // the command line has not been read yet
    RUN_MODE_INSTALL = 0,      // install the product
    RUN_MODE_REPAIR = 1,       // "/REPAIR"
    RUN_MODE_UPGRADE = 2,      // "/UPGRADE"
    RUN_MODE_UNINSTALLER = 3,  // started as the installed uninstaller: relaunch from a copy
    RUN_MODE_UNINSTALL = 4,    // "/UNINSTALL": remove the product
};

class SetupContext : public RefObject {
public:
    SetupContext() : mode(RUN_MODE_INSTALL) {}

    // Copy of the controller's run mode, always set together with it.
    int32_t mode;
    EncodedString productCode;  // "ProductCode": names the uninstall key and the mutex
    EncodedString productName;  // "ProductName"
    EncodedString publisher;    // "Publisher"
    FileVersion version;        // "Version", parsed; 0.0.0.0 until then
    EncodedString installDir;   // "InstallDir"
    EncodedString packageDir;   // where the package was extracted, ending in a backslash
};

#pragma once
// SetupContext: the run mode and the product's facts, handed to every
// action's Describe and Execute. The controller embeds one and fills it
// while it prepares the setup; the actions of this system read only its
// package.
#include <cstdint>

#include "RefObject.h"
#include "appcore/InstallScope.h"
#include "appcore/RunMode.h"
#include "sysutil/FileVersion.h"
#include "text/EncodedString.h"

class PackageContent;

class SetupContext : public RefObject {
public:
    SetupContext() : mode(RUN_MODE_INSTALL) {}

    // Copy of the controller's run mode, always set together with it.
    int32_t mode;
    EncodedString productCode;  // "ProductCode": names the uninstall key and the mutex
    EncodedString productName;  // "ProductName"
    EncodedString publisher;    // "Publisher"
    FileVersion version;        // "Version", parsed; 0.0.0.0 until then
    EncodedString installDir;   // "InstallDir" (or the directory the run was given, or the recorded one)
    // For whom this run installs: decided from the script's <Scope>, the
    // command line and where the product is installed already.
    InstallScope scope = RUN_SCOPE_MACHINE;
    EncodedString packageDir;   // the package directory ($(srcroot)), ending in a backslash
    // The installer's package, which the controller owns: <File> writes
    // the entries it copies straight from it (see PackageContent). Null
    // when there is none, and every source is read from the disk.
    PackageContent* package = nullptr;
};

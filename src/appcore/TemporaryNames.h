#pragma once
// The names the installer gives what it puts in the temporary directory.
#include <cstdint>
#include <string>

// "<tempDir>ZerpaneV2Package_%08X\" (where the package is extracted) and
// "<tempDir>Uninstallation_%08X.exe" (the uninstaller's copy), `tempDir`
// ending in a backslash. Cut to 259 characters, as the fixed buffers of the
// system calls hold 260.
std::u16string PackageDirName(const std::u16string& tempDir, uint32_t number);
std::u16string UninstallerCopyName(const std::u16string& tempDir, uint32_t number);

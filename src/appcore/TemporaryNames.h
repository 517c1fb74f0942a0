#pragma once
// The names the installer gives what it puts in the temporary directory,
// and the command that deletes the uninstaller's copy once it has ended.
#include <cstdint>
#include <string>

// "<tempDir>ZerpaneV2Package_%08X\" (where the package is extracted) and
// "<tempDir>Uninstallation_%08X.exe" (the uninstaller's copy), `tempDir`
// ending in a backslash. Cut to 259 characters, as the fixed buffers of the
// system calls hold 260.
std::u16string PackageDirName(const std::u16string& tempDir, uint32_t number);
std::u16string UninstallerCopyName(const std::u16string& tempDir, uint32_t number);

// The `number`-th name to try for a file that must be new: `name` itself
// for 1 (and 0), else "<stem> (<number>)<extension>", the number before the
// last dot of the last component ("Setup_20261213_101502 (2).log"), or at
// the end when there is none.
std::u16string NumberedFileName(const std::u16string& name, uint32_t number);

// The command that deletes the file `path` after this process has ended,
// run by the system directory's command interpreter, never one named by
// the environment: "<systemDir>\cmd.exe" /d /c del "<file name>", to be
// started in the file's directory (`workingDir`, with its trailing
// backslash), trying again twice within seconds while the file is held.
// Only the bare name is in the command, because the
// interpreter expands %...% even inside quotes and a directory (a user's
// profile) may hold a '%'. /d keeps the interpreter's AutoRun commands
// (a user's registry) from running with our rights. False, and nothing
// set, when the name itself holds a character the interpreter would read
// ('%', '!', '"', a control character), when `path` has no directory or
// no name, or when `systemDir` is empty: the file then goes at the next
// restart only.
bool SelfDeleteCommand(const std::u16string& systemDir, const std::u16string& path, std::u16string& command,
                       std::u16string& workingDir);

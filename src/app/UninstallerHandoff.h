#pragma once
// How the installed uninstaller hands its work to a temporary copy and
// still reports the truth to whoever started it.
//
// The installed "uninstall.exe" (the launcher) cannot remove the
// installation directory while its own image lies in it, so it copies
// itself to %TEMP%, starts the copy and waits for it:
//
//  1. The launcher reserves two names in %TEMP%, the copy's and a parking
//     place for its own image, copies itself to the first and starts it
//     with the marks of ReadUnattendedSwitches (/UNINSTALLCOPY, /LAUNCHER,
//     /LAUNCHERPARK) and the log's path.
//  2. The copy, once the user has asked for the uninstall, moves the
//     launcher's image (running, so it can be renamed but not deleted) from
//     the installation directory onto the parking place, on the same volume,
//     before the uninstall list runs. The directory can then go whole
//     without a restart. A failed uninstall moves it back, so that the
//     product keeps its uninstaller for another try.
//  3. When the copy's process has ended, the launcher deletes the copy's
//     file, logs the copy's exit code and passes it on as its own, and has
//     the command interpreter delete its parked image once it has ended
//     itself. (The copy also starts that deletion for its own file, for
//     the case that no launcher waits.)
#include <cstdint>
#include <string>

#include "ResultCode.h"

// Starts `program` with `parameters` (hidden when `hidden`) and waits until
// it has ended; `exitCode` gets its exit code. The system's error when it
// cannot be started.
ResultCode RunAndWait(const std::u16string& program, const std::u16string& parameters, bool hidden,
                      uint32_t& exitCode);

// Deletes the file of a process that has just ended, trying again for a
// few seconds while the system still holds its image. True when it is gone.
bool RemoveEndedProgram(const std::u16string& path);

// Has the command interpreter delete `path` once this process has ended
// (and the system at the next restart, should that come first). True when
// the command was started.
bool DeleteAfterExit(const std::u16string& path);

// Moves the launcher's image onto its parking place (replacing the empty
// reservation there); no copying across volumes. True when moved.
bool ParkLauncherImage(const std::u16string& launcherPath, const std::u16string& parkingPath);

// Moves a parked image back to where it was, when its directory is still
// there and nothing took its name. True when moved.
bool RestoreLauncherImage(const std::u16string& launcherPath, const std::u16string& parkingPath);

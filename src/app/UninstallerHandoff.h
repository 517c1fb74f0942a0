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
//     /LAUNCHERPARK, /LAUNCHERREPORT) and the log's path. The report mark
//     names the write end of a pipe that the copy inherits.
//  2. The copy, once the user has asked for the uninstall, checks its marks
//     (the launcher must be the uninstaller the product's uninstall entry
//     records, the parking place an empty reservation directly in %TEMP%;
//     else it ends with 1603 and moves nothing), then moves the launcher's
//     image (running, so it can be renamed but not deleted) from the
//     installation directory onto the parking place, on the same volume,
//     before the uninstall list runs. The directory can then go whole
//     without a restart. A failed or stopped uninstall moves it back, so
//     that the product keeps its uninstaller for another try.
//  3. At its very end the copy writes its exit code to the report pipe
//     (appcore/HandoverRules.h). A copy that was killed writes nothing, and
//     the exit code the system gives for it means nothing (Wine gives 0).
//  4. When the copy's process has ended, the launcher deletes the copy's
//     file and reads the report. Only a report of 0 or 3010 lets the
//     parked image go: the command interpreter deletes it once the
//     launcher has ended itself. Otherwise the image goes back in place
//     (when the copy has not done so already). The launcher passes the
//     reported code on as its own; without a report it ends with 1603.
//     (The copy also starts the deletion of its own file, for the case
//     that no launcher waits.)
#include <windows.h>

#include <cstdint>
#include <string>

#include "ResultCode.h"

// Starts `program` with `parameters` (hidden when `hidden`) and waits until
// it has ended; `exitCode` gets its exit code. `inherited`, unless null, is
// an inheritable handle the program gets (and, where the system allows,
// the only one). The system's error when it cannot be started.
ResultCode RunAndWait(const std::u16string& program, const std::u16string& parameters, bool hidden,
                      HANDLE inherited, uint32_t& exitCode);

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
// there and nothing took its name. True when moved; else the system's error
// is the thread's last error.
bool RestoreLauncherImage(const std::u16string& launcherPath, const std::u16string& parkingPath);

// Reads the copy's completion record from the read end of the report pipe
// once the copy has ended. True with its exit code when exactly one
// well-formed record is there; false when nothing (or garbage) came.
bool ReadCompletion(HANDLE readEnd, uint32_t& exitCode);

// The launcher's last step with its parking place: unless `deleteImage`,
// an image parked there goes back to `launcherPath` (when its directory is
// still there and the name is free). Whatever is left at the parking place
// then goes: the empty reservation at once, the running image once this
// process has ended.
void SettleParkedImage(const std::u16string& launcherPath, const std::u16string& parkingPath,
                       bool deleteImage);

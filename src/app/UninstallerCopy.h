#pragma once
// The temporary uninstaller copy. The installed uninstaller cannot delete
// its own executable while it runs, so it copies itself to a free name in
// the temporary directory, starts the copy with "/UNINSTALL" and waits for
// it; the copy, once its work is done, has the command interpreter delete
// it after it has ended. UninstallerHandoff tells the whole hand-over.
#include <cstdint>
#include <string>

#include "ResultCode.h"
#include "appcore/UnattendedSwitches.h"

// Copies the running executable to a free "Uninstallation_%08X.exe" in the
// temporary directory, starts it with "/UNINSTALL" (and " /S" or
// " /PASSIVE" as `display` says; hidden when silent), the log's path (none
// when empty) and the marks of the copy,
// and waits until it has ended; `exitCode` gets the code the copy reported
// (1603 when it ended without a report). Then removes the copy's file and
// settles this program's parked image: deleted after this process ends
// when the copy reported 0 or 3010, else back in place (see
// UninstallerHandoff). `draw` replaces the system's random source for the
// number of the name (null: the system's). 1 when the copy ran; 0 when it
// could not be made or started (and then nothing of it is left).
int RelaunchUninstaller(CopyDisplay display, uint32_t (*draw)(), const std::u16string& logPath,
                        uint32_t& exitCode);

// Creates an empty file "<tempDir>Uninstallation_%08X.exe" that did not
// exist before (sysutil/TemporaryItems: a random number, fail-if-exists,
// drawn again while the name is taken, protected when elevated), so that
// the caller copies the uninstaller onto a name no other installer holds.
// `draw` as for RelaunchUninstaller. Returns 0, ERR_FAILED when every draw
// was taken, or the system's error.
ResultCode ReserveUninstallerCopyName(const std::u16string& tempDir, uint32_t (*draw)(),
                                      std::u16string& reserved);

// Has the command interpreter delete the running executable (and schedules
// its deletion at the next restart). 1 when started.
int SelfDelete();

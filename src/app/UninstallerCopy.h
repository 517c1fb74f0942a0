#pragma once
// The temporary uninstaller copy. The installed uninstaller cannot delete
// its own executable while it runs, so it copies itself to a free name in
// the temporary directory, starts the copy with "/UNINSTALL" and ends; the
// copy, once its work is done, has the command interpreter delete it after
// it has ended.
#include <cstdint>
#include <string>

#include "ResultCode.h"

// Copies the running executable to a free "Uninstallation_%08X.exe" in the
// temporary directory and starts it with "/UNINSTALL" (and " /S" when
// `silent`). `draw` replaces rand() for the number of the name (null: rand).
// 1 when the copy was started; a copy that could not be made or started is
// deleted again.
int RelaunchUninstaller(bool silent, uint32_t (*draw)());

// Creates an empty file "<tempDir>Uninstallation_%08X.exe" that did not
// exist before, drawing again while the name is taken, so that the caller
// copies the uninstaller onto a name no other installer holds. Returns 0 or
// the system's error.
ResultCode ReserveUninstallerCopyName(const std::u16string& tempDir, uint32_t (*draw)(),
                                      std::u16string& reserved);

// Has the command interpreter delete the running executable (and schedules
// its deletion at the next restart). 1 when started.
int SelfDelete();

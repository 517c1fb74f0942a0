#pragma once
// What this system has been asked to do at the next restart: the file
// operations recorded with MoveFileEx(MOVEFILE_DELAY_UNTIL_REBOOT), which
// the system keeps in the value "PendingFileRenameOperations" of
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager.
#include <cstdint>

// The size in bytes of the recorded operations; 0 when there are none or
// the value cannot be read. A run that makes it grow has left work for the
// next restart.
uint32_t PendingRestartOperationsSize();

#include <vector>

#include "sysutil/PendingOperations.h"

// The recorded operations themselves, in the order the system carries them
// out; none when the value cannot be read.
std::vector<PendingOperation> PendingRestartOperations();

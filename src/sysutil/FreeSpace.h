#pragma once
// Whether the files a run is about to write fit on their volumes (see
// sysutil/SpaceCheck.h for the counting).
#include <string>
#include <vector>

#include "ResultCode.h"
#include "sysutil/SpaceCheck.h"

#ifdef _WIN32
// Groups `writes` by the volume of each target (as GetVolumePathNameW names
// it for the target or its nearest existing parent directory) and compares
// what each volume needs with the bytes free to the caller. 0 when every
// volume has room; ERROR_DISK_FULL with "needs N bytes on C:, M free" in
// `failure` for the first that has not. A volume whose name or free space
// cannot be had is not judged (the writes then meet it as they are).
ResultCode CheckFreeSpace(const std::vector<PlannedWrite>& writes, std::u16string& failure);
#endif

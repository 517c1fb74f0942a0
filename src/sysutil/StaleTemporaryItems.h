#pragma once
// What runs that were killed leave in the temporary directory, and how a
// later run tells it from what a living run still uses.
//
// A package directory is owned by the process that holds its session lock:
// a file inside it that the owner keeps open, without FILE_SHARE_DELETE,
// for as long as the session lives. The system closes the handle when the
// owner ends in any way, killed included; a lock that can be deleted
// therefore has no living owner. A directory without a lock is one that a
// run is creating this instant, or one an older engine left: it counts as
// stale only once it is older than any such creation can take.
//
// An uninstaller copy or parking place that is running cannot be deleted
// (the image is locked), but the launcher's empty parking reservation holds
// no lock while the launcher waits for its copy: these names are therefore
// swept only while no uninstaller (launcher or copy) runs on the machine.
#include <string>

#include "ResultCode.h"
#include "sysutil/Handles.h"

// The name of the session lock inside a package directory.
constexpr char16_t TEMPORARY_SESSION_LOCK_NAME[] = u"~ZerpaneV2Session.lock";

// Creates the session lock in `directory` (ending in a backslash) and keeps
// it open in `lock`. 0 or the system's error.
ResultCode LockTemporaryDirectory(const std::u16string& directory, UniqueHandle& lock);

// Removes from `tempDir` every package directory whose owner no longer runs
// and, while no uninstaller runs, every uninstaller copy and parking place
// that can be deleted. Names that only look like ours (another length, a
// link, a file at a directory's name) are never touched. `removed` (may be
// null) is called with the path of each item removed.
void SweepStaleTemporaryItems(const std::u16string& tempDir, void (*removed)(const std::u16string& path));

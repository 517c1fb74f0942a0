#pragma once
// The one way out of the installer when something goes wrong beyond what a
// result code can carry: a broken precondition inside the C++ runtime, an
// allocation that nothing can report, a fatal error of the system. It must
// work with no memory to spare, from any thread, and at most once.
//
// What it undoes is noted as the run makes it: the package directory (once
// it exists) and the single-instance mutex (once it is held). EndAbnormally
// then writes one preformatted line to the log (no formatting, no
// allocation), removes the package directory, releases the instance and
// ends the process with 1603. It never shows a box.
#include <windows.h>

#include <string>

// Notes the package directory (with its trailing backslash) that an
// abnormal end removes; empty: none any more. Copies the path into storage
// of its own, so that the end needs no allocation.
void NoteAbnormalEndPackageDir(const std::u16string& directory);

// Notes the lock that the package directory's session keeps open inside
// it (null: none any more). An abnormal end closes it before it removes the
// directory, since this process's own open lock would keep the directory.
void NoteAbnormalEndPackageLock(HANDLE lock);

// Notes the single-instance mutex that an abnormal end releases; null:
// none any more. The handle stays owned by the caller.
void NoteAbnormalEndInstance(HANDLE mutex);

// Sends the other ways out of a broken run to EndAbnormally: abort (the
// C runtime's SIGABRT, without its box; std::terminate's handler aborts)
// and an exception of the system that nothing handles (an access
// violation). The entry
// calls it first of all; a second call changes nothing.
void InstallAbnormalEndHandlers();

// Ends the process with exit code 1603 after the steps above. `reason` is a
// short fixed text in ASCII ("out of memory", "length error"), written as
// it is. Safe from any thread; a second caller waits for the first.
[[noreturn]] void EndAbnormally(const char* reason);

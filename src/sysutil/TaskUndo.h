#pragma once
// What undoes the creation or deletion of a Task Scheduler 1.0 task, saved
// through the active journal (sysutil/ChangeJournal.h) before the change,
// and the undo itself (UndoTaskChange).
//
// The undo of a saved task loads its saved definition into a new task of
// its name and saves that. A task that runs only while its user is logged
// on gets the current user's account (the account is no part of the saved
// definition; the installer's own tasks run as the user who installs).
// When the definition cannot be put back, the undo writes the log line
// "The scheduled task <name> could not be restored: <reason>" and answers
// the failure, so that the rollback's summary lists it as well.
#include <windows.h>
#include <mstask.h>

#include "ResultCode.h"

// Before ManageScheduledTask creates the task `name` (`create`, replacing
// any task of that name) or deletes it:
//  - no such task: UNDO_TASK_CREATED for a create (undone by deleting the
//    task); nothing for a delete;
//  - a task of that name: its definition saved to a backup path from the
//    journal (IPersistFile::Save), UNDO_TASK_SAVED with texts[1] that path,
//    or texts[1] empty when the task could not be opened or saved (the
//    change is still made; the rollback then says the task could not be
//    put back).
// Does nothing and answers 0 without an active journal or when the task was
// saved before in this run. Otherwise 0 once the record is written, or the
// journal's failure: the task must then not be changed.
ResultCode SaveTaskBeforeChange(ITaskScheduler* scheduler, const wchar_t* name, bool create);

#pragma once
// One task of the Windows Task Scheduler, through its version 1.0
// interfaces: created to start a program every few minutes of every day,
// deleted, started or ended.
#include <cstdint>

#include "ResultCode.h"

// What ManageScheduledTask does with the task.
enum TaskCommand : int32_t {
    TASK_COMMAND_CREATE = 0,
    TASK_COMMAND_DELETE = 1,
    TASK_COMMAND_RUN = 2,
    TASK_COMMAND_END = 3,
};

#ifdef _WIN32
// Works on the task `name`:
//  - TASK_COMMAND_CREATE replaces any task of that name by a new one that
//    starts `appPath` with `params` every `interval` minutes from 00:01
//    through the whole day, every day from today (the UTC date) on, only
//    while the current user is logged on, with `description` as its
//    comment. An empty `appPath` or an interval of 0 creates nothing and
//    answers 0.
//  - TASK_COMMAND_DELETE removes the task; a task that does not exist is
//    no failure. A deletion (this one, and Create's of the old task) that
//    finds the task's file held by another program (the Task Scheduler's
//    service reads a task's file when it changes) is tried again for about
//    two seconds.
//  - TASK_COMMAND_RUN starts the task now.
//  - TASK_COMMAND_END ends the task if it is running; otherwise nothing.
//  - Any other command does nothing.
// An empty name does nothing and answers 0. Otherwise the answer is 0 or
// the failing HRESULT (a positive success code counts as 0). For Create,
// the new task's save decides: a task that could not be saved does not
// exist, and what the task scheduler answers when the save is completed is
// passed on. A failure after the new task was made leaves the old task of
// that name deleted and nothing saved.
// While a run's journal is active, Create and Delete first save what undoes
// them (SaveTaskBeforeChange in sysutil/TaskUndo.h); when that fails, its
// failure is the answer and the task is left as it was.
// Initialises COM (single-threaded) on the calling thread for the duration
// of the call.
ResultCode ManageScheduledTask(const char16_t* name, const char16_t* appPath, const char16_t* params,
                               int32_t interval, TaskCommand command, const char16_t* description);
#endif

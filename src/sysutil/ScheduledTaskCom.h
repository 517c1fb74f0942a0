#pragma once
// The COM side of ManageScheduledTask: where it gets the Task Scheduler
// object (the system's, unless a test puts an object of its own in its
// place) and the trigger it gives a new task.
#include <windows.h>
#include <mstask.h>

#include <cstdint>

class TaskSchedulerSource {
public:
    // Answers a new reference in `out` and S_OK, or the failure.
    virtual HRESULT CreateTaskScheduler(ITaskScheduler** out) = 0;

protected:
    ~TaskSchedulerSource() = default;
};

// Makes ManageScheduledTask use `source` (null: the system's Task Scheduler
// again) and answers the source used before (null for the system's). Not for
// use while ManageScheduledTask runs.
TaskSchedulerSource* SetTaskSchedulerSource(TaskSchedulerSource* source);

// The trigger of a created task: daily, every day from `today`'s date on
// with no end date, from 00:01 through the whole day (1440 minutes),
// repeating every `interval` minutes. Every field not named is 0.
TASK_TRIGGER DailyTaskTrigger(const SYSTEMTIME& today, int32_t interval);

// Gives a new task the daily trigger (from today's UTC date) and saves it.
// Answers the first failure, or what SaveCompleted answers after a
// successful save: a task whose save failed does not exist.
HRESULT AddDailyTriggerAndSave(ITask* task, int32_t interval);

// The Task Scheduler object from the source in use: S_OK with a new
// reference in `out`, or the failure.
HRESULT CreateTaskSchedulerObject(ITaskScheduler** out);

// Deletes the task of that name; a deletion that finds the task's file held
// by another program (the Task Scheduler's service reads a task's file when
// it changes) is tried again for about two seconds. Answers what the last
// Delete answered (0x80070002 for a task that does not exist).
HRESULT DeleteTaskRetrying(ITaskScheduler* scheduler, const wchar_t* name);

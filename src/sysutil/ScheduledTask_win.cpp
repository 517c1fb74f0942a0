// Task Scheduler 1.0 tasks through ITaskScheduler and ITask (COM).
#include <windows.h>
#include <mstask.h>

#include "sysutil/FileUtils.h"
#include "sysutil/Handles.h"
#include "sysutil/ScheduledTask.h"
#include "sysutil/ScheduledTaskCom.h"
#include "sysutil/TaskUndo.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Win32 as wchar_t");
static_assert(sizeof(TASK_TRIGGER) == 48, "the trigger record the Task Scheduler expects");

namespace {

class SystemTaskScheduler : public TaskSchedulerSource {
public:
    HRESULT CreateTaskScheduler(ITaskScheduler** out) override {
        return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                reinterpret_cast<void**>(out));
    }
};

SystemTaskScheduler g_systemTaskScheduler;
TaskSchedulerSource* g_taskScheduler = &g_systemTaskScheduler;

// What the Task Scheduler answers for a task that does not exist: the
// HRESULT of ERROR_FILE_NOT_FOUND.
constexpr HRESULT kNoSuchTask = static_cast<HRESULT>(0x80070002u);

// What a task's file answers while another program reads it (the Task
// Scheduler's own service reads a task's file each time it changes).
constexpr HRESULT kTaskFileBusy = static_cast<HRESULT>(0x80070020u);

// Tries of a deletion that finds the task's file held, kSharingRetryMilliseconds
// apart: a reader holds it for a moment only.
constexpr int kTaskDeleteTries = 10;

// Characters of the user-name buffer, with the terminator.
constexpr DWORD kUserNameChars = 260;

const wchar_t* W(const char16_t* text) {
    return text ? reinterpret_cast<const wchar_t*>(text) : L"";
}

bool IsEmpty(const char16_t* text) { return text == nullptr || text[0] == u'\0'; }

// The task of that name, opened as ITask.
HRESULT OpenTask(ITaskScheduler* scheduler, const wchar_t* name, ComPtr<ITask>& task) {
    return scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(task.Receive()));
}

HRESULT CreateTask(ITaskScheduler* scheduler, const wchar_t* name, const wchar_t* appPath,
                   const wchar_t* params, int32_t interval, const wchar_t* description) {
    // A task of the same name is replaced; none is no failure.
    HRESULT hr = DeleteTaskRetrying(scheduler, name);
    if (FAILED(hr) && hr != kNoSuchTask) return hr;

    ComPtr<ITask> task;
    hr = scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task.Receive()));
    if (FAILED(hr)) return hr;
    {
        // ITask derives from IScheduledWorkItem, so the task pointer itself
        // serves when the object does not answer the query for the base
        // interface (Wine's task object does not).
        ComPtr<IScheduledWorkItem> answered;
        IScheduledWorkItem* item = task.Get();
        if (SUCCEEDED(task->QueryInterface(IID_IScheduledWorkItem, answered.ReceiveVoid())) && answered) {
            item = answered.Get();
        }
        DWORD flags = 0;
        item->GetFlags(&flags);
        item->SetFlags(flags | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
    }
    // The settings below are checked by the save, not one by one: a task the
    // Task Scheduler cannot take is not saved.
    task->SetApplicationName(appPath);
    task->SetParameters(params);
    // The task runs as the user who installs, only while that user is
    // logged on, so it needs no password.
    wchar_t user[kUserNameChars] = {};
    DWORD userChars = kUserNameChars;
    if (!GetUserNameW(user, &userChars)) user[0] = L'\0';
    task->SetAccountInformation(user, nullptr);
    task->SetComment(description);
    return AddDailyTriggerAndSave(task.Get(), interval);
}

HRESULT EndTask(ITaskScheduler* scheduler, const wchar_t* name) {
    ComPtr<ITask> task;
    HRESULT hr = OpenTask(scheduler, name, task);
    if (FAILED(hr)) return hr;
    HRESULT status = S_OK;
    hr = task->GetStatus(&status);
    if (FAILED(hr)) return hr;
    return status == SCHED_S_TASK_RUNNING ? task->Terminate() : S_OK;
}

}  // namespace

TaskSchedulerSource* SetTaskSchedulerSource(TaskSchedulerSource* source) {
    TaskSchedulerSource* previous = g_taskScheduler;
    g_taskScheduler = source ? source : &g_systemTaskScheduler;
    return previous == &g_systemTaskScheduler ? nullptr : previous;
}

HRESULT CreateTaskSchedulerObject(ITaskScheduler** out) { return g_taskScheduler->CreateTaskScheduler(out); }

HRESULT DeleteTaskRetrying(ITaskScheduler* scheduler, const wchar_t* name) {
    HRESULT hr = scheduler->Delete(name);
    for (int attempt = 1; hr == kTaskFileBusy && attempt < kTaskDeleteTries; ++attempt) {
        Sleep(kSharingRetryMilliseconds);
        hr = scheduler->Delete(name);
    }
    return hr;
}

TASK_TRIGGER DailyTaskTrigger(const SYSTEMTIME& today, int32_t interval) {
    TASK_TRIGGER trigger = {};
    trigger.cbTriggerSize = sizeof(TASK_TRIGGER);
    trigger.wBeginYear = today.wYear;
    trigger.wBeginMonth = today.wMonth;
    trigger.wBeginDay = today.wDay;
    trigger.wStartHour = 0;
    trigger.wStartMinute = 1;
    trigger.MinutesDuration = 24 * 60;
    trigger.MinutesInterval = static_cast<DWORD>(interval);
    trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
    trigger.Type.Daily.DaysInterval = 1;
    return trigger;
}

HRESULT AddDailyTriggerAndSave(ITask* task, int32_t interval) {
    WORD triggerIndex = 0;
    ComPtr<ITaskTrigger> trigger;
    HRESULT hr = task->CreateTrigger(&triggerIndex, trigger.Receive());
    if (FAILED(hr)) return hr;
    SYSTEMTIME today;
    GetSystemTime(&today);
    TASK_TRIGGER record = DailyTaskTrigger(today, interval);
    hr = trigger->SetTrigger(&record);
    if (FAILED(hr)) return hr;

    ComPtr<IPersistFile> file;
    hr = task->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (FAILED(hr)) return hr;
    // A failed save is the answer, not a success from the completion that
    // follows.
    hr = file->Save(nullptr, TRUE);
    if (FAILED(hr)) return hr;
    return file->SaveCompleted(nullptr);
}

ResultCode ManageScheduledTask(const char16_t* name, const char16_t* appPath, const char16_t* params,
                               int32_t interval, TaskCommand command, const char16_t* description) {
    if (IsEmpty(name)) return RESULT_OK;
    if (command == TASK_COMMAND_CREATE && (IsEmpty(appPath) || interval == 0)) return RESULT_OK;

    // COM for this call only; a thread that has it already keeps it as it was.
    CoInitScope com(COINIT_APARTMENTTHREADED);
    HRESULT hr = com.Result();
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    {
        ComPtr<ITaskScheduler> scheduler;
        hr = g_taskScheduler->CreateTaskScheduler(scheduler.Receive());
        // What undoes a create or a delete is saved first; no change
        // without it.
        if (SUCCEEDED(hr) && (command == TASK_COMMAND_CREATE || command == TASK_COMMAND_DELETE)) {
            const ResultCode saved = SaveTaskBeforeChange(scheduler.Get(), W(name), command == TASK_COMMAND_CREATE);
            if (saved != RESULT_OK) return saved;
        }
        if (SUCCEEDED(hr)) {
            switch (command) {
            case TASK_COMMAND_CREATE:
                hr = CreateTask(scheduler.Get(), W(name), W(appPath), W(params), interval, W(description));
                break;
            case TASK_COMMAND_DELETE:
                hr = DeleteTaskRetrying(scheduler.Get(), W(name));
                if (hr == kNoSuchTask) hr = S_OK;
                break;
            case TASK_COMMAND_RUN: {
                ComPtr<ITask> task;
                hr = OpenTask(scheduler.Get(), W(name), task);
                if (SUCCEEDED(hr)) hr = task->Run();
                break;
            }
            case TASK_COMMAND_END:
                hr = EndTask(scheduler.Get(), W(name));
                break;
            default:
                hr = S_OK;
                break;
            }
        }
    }
    // Only failures count; a success code such as S_FALSE is plain success.
    return FAILED(hr) ? static_cast<ResultCode>(hr) : RESULT_OK;
}

/*
 * While a FakeTaskScheduler lives, it is registered as the task scheduler source. Each
 * CreateTaskScheduler call hands out a FakeScheduler, whose NewWorkItem and Activate hand out
 * FakeTask objects, whose CreateTrigger hands out FakeTaskTrigger objects. Every object holds a
 * reference to the one TaskWorld: its answer fields pick each call's HRESULT, its other fields
 * keep what the code passed in, and its log keeps the order of calls. Each object starts with one
 * reference owned by whoever received it, and it adjusts the world's live count when made and
 * destroyed. For that reason the world must outlive every object handed out.
 */
#pragma once
// A Task Scheduler of the tests' own, put in place of the system's for
// ManageScheduledTask: its scheduler, task, trigger and persist objects
// record what they are given and answer what the test says. Wine answers
// E_NOTIMPL for SaveCompleted, so a Create that succeeds is only seen here.
#include <windows.h>
#include <mstask.h>

#include <string>
#include <vector>

#include "FakeCom.h"
#include "sysutil/ScheduledTaskCom.h"

namespace fakecom {

// Tests set the answer fields before running the code and read the other fields afterwards. All
// objects of one FakeTaskScheduler write to this same record.
struct TaskWorld {
    // What the calls answer.
    HRESULT createAnswer = S_OK;  // the scheduler object itself
    HRESULT deleteAnswer = S_OK;
    // Each Delete made while this is positive uses up one and answers a sharing violation. For
    // example, with 2, the first two Deletes fail that way and the third answers deleteAnswer.
    int deleteBusy = 0;  // Deletes answering that the task's file is held, before deleteAnswer
    HRESULT newWorkItemAnswer = S_OK;
    HRESULT activateAnswer = S_OK;
    HRESULT queryWorkItemAnswer = S_OK;  // QueryInterface for IScheduledWorkItem
    HRESULT queryPersistAnswer = S_OK;   // QueryInterface for IPersistFile
    HRESULT createTriggerAnswer = S_OK;
    HRESULT setTriggerAnswer = S_OK;
    HRESULT saveAnswer = S_OK;      // Save to the task's own file
    HRESULT saveCopyAnswer = S_OK;  // Save to another file, which it writes on success
    HRESULT loadAnswer = S_OK;
    HRESULT saveCompletedAnswer = S_OK;
    HRESULT runAnswer = S_OK;
    HRESULT getStatusAnswer = S_OK;
    // Returned through GetStatus only when getStatusAnswer succeeds. Run and Terminate never
    // change it.
    HRESULT status = SCHED_S_TASK_READY;
    HRESULT terminateAnswer = S_OK;
    // GetFlags answers this, while SetFlags stores into flags. A test can therefore compare the
    // two to see which bits the code kept or added.
    DWORD flagsBefore = TASK_FLAG_DONT_START_IF_ON_BATTERIES;  // a new task's flags

    // What the task was given.
    DWORD flags = 0;
    // Each Set call overwrites its field, so only the last value given is kept. These calls are
    // not logged.
    std::wstring application, parameters, account, comment;
    bool accountSet = false;
    // Separates a null password from an empty one.
    bool passwordNull = false;
    // Copied only when setTriggerAnswer succeeds.
    TASK_TRIGGER trigger = {};

    // The calls that matter, in order: "Delete NAME", "NewWorkItem NAME",
    // "Activate NAME", "SetTrigger", "Save FILE REMEMBER", "SaveCompleted
    // FILE", "Load FILE", "Run", "GetStatus", "Terminate".
    std::vector<std::string> log;
    int created = 0;  // scheduler objects handed out
    // Counts schedulers, tasks and triggers. Zero after the code finishes means every reference it
    // took was released.
    int live = 0;     // objects not yet released to the end
};

// The trigger handed out by CreateTrigger. It answers IUnknown and ITaskTrigger only.
class FakeTaskTrigger : public ITaskTrigger {
public:
    explicit FakeTaskTrigger(TaskWorld& world) : world_(world) { ++world_.live; }
    virtual ~FakeTaskTrigger() { --world_.live; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_ITaskTrigger) {
            *out = static_cast<ITaskTrigger*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The call is logged before the answer is checked, so a failed SetTrigger still shows in the
    // log.
    HRESULT STDMETHODCALLTYPE SetTrigger(const PTASK_TRIGGER trigger) override {
        world_.log.push_back("SetTrigger");
        if (FAILED(world_.setTriggerAnswer)) return world_.setTriggerAnswer;
        world_.trigger = *trigger;
        return world_.setTriggerAnswer;
    }
    // Getters the code under test does not need answer E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTrigger(PTASK_TRIGGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTriggerString(LPWSTR*) override { return E_NOTIMPL; }

    FAKECOM_REFCOUNT(TaskWorld)
};

// A task: ITask (with IScheduledWorkItem) and IPersistFile in one object.
class FakeTask : public ITask, public IPersistFile {
public:
    // Constructed and destroyed alongside the other fakes in the live count.
    explicit FakeTask(TaskWorld& world) : world_(world) { ++world_.live; }
    virtual ~FakeTask() { --world_.live; }

    // Clearing out first leaves it null on every failing path. ITask always succeeds, while the
    // IScheduledWorkItem and IPersistFile queries can be made to fail through their answer fields.
    // The single AddRef at the end serves all successful branches.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_ITask) {
            *out = static_cast<ITask*>(this);
        } else if (iid == IID_IScheduledWorkItem) {
            if (FAILED(world_.queryWorkItemAnswer)) return world_.queryWorkItemAnswer;
            *out = static_cast<IScheduledWorkItem*>(this);
        } else if (iid == IID_IPersistFile) {
            if (FAILED(world_.queryPersistAnswer)) return world_.queryPersistAnswer;
            *out = static_cast<IPersistFile*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    // IScheduledWorkItem
    HRESULT STDMETHODCALLTYPE CreateTrigger(WORD* index, ITaskTrigger** trigger) override {
        *trigger = nullptr;
        // A failure leaves the trigger null. On success the index is always 0, and the new trigger
        // carries one reference owned by the caller.
        if (FAILED(world_.createTriggerAnswer)) return world_.createTriggerAnswer;
        *index = 0;
        *trigger = new FakeTaskTrigger(world_);
        return S_OK;
    }
    // Only logs and answers runAnswer. No running state is kept.
    HRESULT STDMETHODCALLTYPE Run() override {
        world_.log.push_back("Run");
        return world_.runAnswer;
    }
    HRESULT STDMETHODCALLTYPE Terminate() override {
        world_.log.push_back("Terminate");
        return world_.terminateAnswer;
    }
    // Logged before the answer is checked. The status is written only on success.
    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) override {
        world_.log.push_back("GetStatus");
        if (FAILED(world_.getStatusAnswer)) return world_.getStatusAnswer;
        *status = world_.status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetComment(LPCWSTR comment) override {
        world_.comment = comment;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFlags(DWORD flags) override {
        world_.flags = flags;
        return S_OK;
    }
    // Reports flagsBefore, not whatever SetFlags stored.
    HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) override {
        *flags = world_.flagsBefore;
        return S_OK;
    }
    // Only the null-ness of the password is kept, never its text.
    HRESULT STDMETHODCALLTYPE SetAccountInformation(LPCWSTR account, LPCWSTR password) override {
        world_.accountSet = true;
        world_.account = account;
        world_.passwordNull = password == nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteTrigger(WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTriggerCount(WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrigger(WORD, ITaskTrigger**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTriggerString(WORD, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, WORD*, LPSYSTEMTIME*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetNextRunTime(SYSTEMTIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIdleWait(WORD, WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIdleWait(WORD*, WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EditWorkItem(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMostRecentRunTime(SYSTEMTIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetExitCode(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetComment(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCreator(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCreator(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetWorkItemData(WORD, BYTE[]) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWorkItemData(WORD*, BYTE**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetErrorRetryCount(WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetErrorRetryCount(WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetErrorRetryInterval(WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetErrorRetryInterval(WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAccountInformation(LPWSTR*) override { return E_NOTIMPL; }

    // ITask
    HRESULT STDMETHODCALLTYPE SetApplicationName(LPCWSTR name) override {
        world_.application = name;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetParameters(LPCWSTR parameters) override {
        world_.parameters = parameters;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetApplicationName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParameters(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPriority(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPriority(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTaskFlags(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTaskFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMaxRunTime(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxRunTime(DWORD*) override { return E_NOTIMPL; }

    // IPersistFile
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR file, WINBOOL remember) override {
        // Narrow turns a null file into "(null)", and remember is written as a number. For
        // example, Save(nullptr, TRUE) logs "Save (null) 1".
        world_.log.push_back("Save " + Narrow(file) + " " + std::to_string(remember));
        // A null file means saving to the task's own file: only saveAnswer decides the result, and
        // nothing is written.
        if (file == nullptr) return world_.saveAnswer;
        // A failing saveCopyAnswer returns before any file is made. Otherwise CREATE_NEW makes an
        // empty file and fails if one already exists, for example answering
        // HRESULT_FROM_WIN32(ERROR_FILE_EXISTS).
        if (FAILED(world_.saveCopyAnswer)) return world_.saveCopyAnswer;
        HANDLE copy = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (copy == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
        // The handle is closed at once, so the test can open or delete the copy.
        CloseHandle(copy);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR file) override {
        // Logged whatever it answers. A test can set saveCompletedAnswer to S_OK to see the path
        // that follows a successful Create.
        world_.log.push_back("SaveCompleted " + Narrow(file));
        return world_.saveCompletedAnswer;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return E_NOTIMPL; }
    // Nothing is read from the file. Only the call is logged, and the answer is returned.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR file, DWORD) override {
        world_.log.push_back("Load " + Narrow(file));
        return world_.loadAnswer;
    }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

    FAKECOM_REFCOUNT(TaskWorld)
};

class FakeScheduler : public ITaskScheduler {
public:
    // Only schedulers raise created, so a test can count how many times the source was asked for
    // one.
    explicit FakeScheduler(TaskWorld& world) : world_(world) {
        ++world_.created;
        ++world_.live;
    }
    virtual ~FakeScheduler() { --world_.live; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_ITaskScheduler) {
            *out = static_cast<ITaskScheduler*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Every attempt is logged, including the ones answered as busy, so retries show as repeated
    // "Delete NAME" entries.
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR name) override {
        world_.log.push_back("Delete " + Narrow(name));
        if (world_.deleteBusy > 0) {
            --world_.deleteBusy;
            return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
        }
        return world_.deleteAnswer;
    }
    // The failure answer is checked before the ids, so it wins even with a wrong class or
    // interface. Only CLSID_CTask with IID_ITask yields a task, returned as ITask* with one
    // reference.
    HRESULT STDMETHODCALLTYPE NewWorkItem(LPCWSTR name, REFCLSID clsid, REFIID iid, IUnknown** out) override {
        world_.log.push_back("NewWorkItem " + Narrow(name));
        *out = nullptr;
        if (FAILED(world_.newWorkItemAnswer)) return world_.newWorkItemAnswer;
        if (clsid != CLSID_CTask || iid != IID_ITask) return E_INVALIDARG;
        *out = static_cast<ITask*>(new FakeTask(world_));
        return S_OK;
    }
    // Each Activate makes a fresh task. Because all tasks share the world, values set through an
    // earlier task are still visible.
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR name, REFIID iid, IUnknown** out) override {
        world_.log.push_back("Activate " + Narrow(name));
        *out = nullptr;
        if (FAILED(world_.activateAnswer)) return world_.activateAnswer;
        if (iid != IID_ITask) return E_NOINTERFACE;
        *out = static_cast<ITask*>(new FakeTask(world_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTargetComputer(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTargetComputer(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Enum(IEnumWorkItems**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddWorkItem(LPCWSTR, IScheduledWorkItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsOfType(LPCWSTR, REFIID) override { return E_NOTIMPL; }

    FAKECOM_REFCOUNT(TaskWorld)
};

// ManageScheduledTask uses the fakes of `world` while this lives.
class FakeTaskScheduler : public TaskSchedulerSource {
public:
    // Construction registers this object and destruction clears the registration. Copying is
    // deleted so that only one object does both.
    FakeTaskScheduler() { SetTaskSchedulerSource(this); }
    ~FakeTaskScheduler() { SetTaskSchedulerSource(nullptr); }
    FakeTaskScheduler(const FakeTaskScheduler&) = delete;
    FakeTaskScheduler& operator=(const FakeTaskScheduler&) = delete;

    // The failure answer is checked first and leaves out null. On success each call makes a new
    // scheduler counted in created and live.
    HRESULT CreateTaskScheduler(ITaskScheduler** out) override {
        *out = nullptr;
        if (FAILED(world.createAnswer)) return world.createAnswer;
        *out = new FakeScheduler(world);
        return S_OK;
    }

    // Public so tests can set answers before running the code and read the log and fields
    // afterwards.
    TaskWorld world;
};

}  // namespace fakecom

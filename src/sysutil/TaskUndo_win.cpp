// Saving and putting back Task Scheduler 1.0 tasks.
#include "sysutil/TaskUndo.h"

#include <string>

#include "sysutil/ChangeJournal.h"
#include "sysutil/Handles.h"
#include "sysutil/ScheduledTaskCom.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Win32 as wchar_t");

namespace {

// What the Task Scheduler answers for a task that does not exist.
constexpr HRESULT kNoSuchTask = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Characters of the user-name buffer, with the terminator.
constexpr DWORD kUserNameChars = 260;

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

std::u16string U(const wchar_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

std::u16string TouchKey(const wchar_t* name) {
    std::u16string key = u"task:";
    for (; *name; ++name) {
        wchar_t c = *name;
        key.push_back(static_cast<char16_t>(c >= L'a' && c <= L'z' ? c - 32 : c));
    }
    return key;
}

// Where the Task Scheduler keeps the task's file: the volume the backup
// belongs on.
std::u16string TaskFilePath(const wchar_t* name) {
    wchar_t windows[MAX_PATH] = {};
    UINT chars = GetWindowsDirectoryW(windows, MAX_PATH);
    if (chars == 0 || chars >= MAX_PATH) windows[0] = L'\0';
    return U(windows) + u"\\Tasks\\" + U(name) + u".job";
}

// The task's definition written to `path` (a new file), as the Task
// Scheduler writes a task's file.
HRESULT SaveDefinition(ITask* task, const std::u16string& path) {
    ComPtr<IPersistFile> file;
    HRESULT hr = task->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (FAILED(hr)) return hr;
    return file->Save(W(path), FALSE);
}

ResultCode Failed(const std::u16string& name, const std::u16string& reason, ResultCode code) {
    WriteUndoLog(u"The scheduled task " + name + u" could not be restored: " + reason);
    return code;
}

// "0x8004130E": the rollback's own line for the failed undo gives the
// system's message beside it.
std::u16string CodeText(HRESULT hr) {
    const uint32_t code = static_cast<uint32_t>(hr);
    std::u16string text = u"0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += u"0123456789ABCDEF"[(code >> shift) & 0xF];
    return text;
}

// The saved definition made the task of that name again.
HRESULT RestoreDefinition(ITaskScheduler* scheduler, const wchar_t* name, const std::u16string& saved) {
    // Whatever the run left under the name goes; a new task takes its place.
    HRESULT hr = DeleteTaskRetrying(scheduler, name);
    if (FAILED(hr) && hr != kNoSuchTask) return hr;
    ComPtr<ITask> task;
    hr = scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(task.Receive()));
    if (FAILED(hr)) return hr;
    ComPtr<IPersistFile> file;
    hr = task->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (FAILED(hr)) return hr;
    hr = file->Load(W(saved), STGM_READ);
    if (FAILED(hr)) return hr;
    DWORD flags = 0;
    if (SUCCEEDED(task->GetFlags(&flags)) && (flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON)) {
        wchar_t user[kUserNameChars] = {};
        DWORD userChars = kUserNameChars;
        if (GetUserNameW(user, &userChars)) task->SetAccountInformation(user, nullptr);
    }
    hr = file->Save(nullptr, TRUE);
    if (FAILED(hr)) return hr;
    // The save decides: Wine saves the task and answers E_NOTIMPL here.
    file->SaveCompleted(nullptr);
    return S_OK;
}

ResultCode UndoSaved(ITaskScheduler* scheduler, const std::u16string& name, const std::u16string& saved) {
    if (saved.empty()) {
        return Failed(name, u"no copy of its definition could be made before the change", ERR_NOT_FOUND);
    }
    if (GetFileAttributesW(W(saved)) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return Failed(name, u"its saved definition " + saved + u" cannot be read: " + CodeText(HRESULT_FROM_WIN32(error)),
                      error != 0 ? error : ERROR_FILE_NOT_FOUND);
    }
    const HRESULT hr = RestoreDefinition(scheduler, W(name), saved);
    if (FAILED(hr)) return Failed(name, CodeText(hr), static_cast<ResultCode>(hr));
    return RESULT_OK;
}

}  // namespace

ResultCode SaveTaskBeforeChange(ITaskScheduler* scheduler, const wchar_t* name, bool create) {
    ChangeJournal* journal = ActiveChangeJournal();
    if (!journal) return RESULT_OK;
    ComPtr<ITask> task;
    HRESULT hr = scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(task.Receive()));
    // Deleting a task that is not there changes nothing; a later create in
    // this run still saves that there was none.
    if (hr == kNoSuchTask && !create) return RESULT_OK;
    if (!journal->FirstTouch(TouchKey(name))) return RESULT_OK;

    UndoRecord record;
    record.texts.push_back(U(name));
    if (hr == kNoSuchTask) {
        record.kind = UNDO_TASK_CREATED;
        record.change = UNDO_CHANGE_WRITE;
        return journal->Append(record);
    }
    record.kind = UNDO_TASK_SAVED;
    record.change = create ? UNDO_CHANGE_WRITE : UNDO_CHANGE_REMOVE;
    // A task that exists but cannot be opened or saved is still changed:
    // the empty copy tells the rollback it cannot be put back.
    std::u16string backup;
    if (SUCCEEDED(hr) && task) {
        const ResultCode rc = journal->BackupPathFor(TaskFilePath(name), backup);
        if (rc != RESULT_OK) return rc;
        // The Task Scheduler knows its files by their extension.
        backup += u".job";
        if (FAILED(SaveDefinition(task.Get(), backup))) backup.clear();
    }
    record.texts.push_back(backup);
    return journal->Append(record);
}

ResultCode UndoTaskChange(const UndoRecord& record) {
    if ((record.kind != UNDO_TASK_CREATED && record.kind != UNDO_TASK_SAVED) || record.Text(0).empty()) {
        return ERR_BAD_DATA;
    }
    CoInitScope com(COINIT_APARTMENTTHREADED);
    ComPtr<ITaskScheduler> scheduler;
    HRESULT hr = CreateTaskSchedulerObject(scheduler.Receive());
    if (FAILED(hr)) {
        if (record.kind == UNDO_TASK_SAVED) return Failed(record.Text(0), CodeText(hr), static_cast<ResultCode>(hr));
        return static_cast<ResultCode>(hr);
    }
    if (record.kind == UNDO_TASK_SAVED) return UndoSaved(scheduler.Get(), record.Text(0), record.Text(1));
    // The task the run created goes again; none there is nothing to do.
    hr = DeleteTaskRetrying(scheduler.Get(), W(record.Text(0)));
    return FAILED(hr) && hr != kNoSuchTask ? static_cast<ResultCode>(hr) : RESULT_OK;
}

/*
 * Tests the Task Scheduler operation ManageScheduledTask, the daily trigger record, the undo
 * records a run's journal keeps for task changes, the SetAppTaskScheduler script action, and the
 * same calls against the system's own Task Scheduler. The fake tests build a FakeTaskScheduler and
 * read its world: a log of each call in order, the fields the operation set, a created count and a
 * live count, and per-call answers that a case sets beforehand. The undo tests add a
 * MemoryChangeJournal over a temporary directory, whose UndoAll replays the records the operation
 * appended. The system tests use real COM through SystemTasks, under one task name per process
 * that its destructor deletes.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <mstask.h>

#include <string>
#include <vector>

#include "ActionFixture.h"
#include "FakeTaskScheduler.h"
#include "MemoryChangeJournal.h"
#include "TestSupport.h"
#include "UnderWine.h"
#include "actions/SetAppTaskSchedulerAction.h"
#include "appcore/LogFile.h"
#include "appcore/SetupLog.h"
#include "sysutil/Handles.h"
#include "sysutil/ScheduledTask.h"
#include "sysutil/ScheduledTaskCom.h"

using fakecom::FakeTaskScheduler;
using Log = std::vector<std::string>;

namespace {

// The HRESULT a missing task gives (0x80070002): Delete and Create take it as no failure, while
// Run and End return it.
constexpr HRESULT kNoSuchTask = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// The account a created task is expected to carry. GetUserNameW's result is not checked: on
// failure the zeroed buffer gives an empty name.
std::wstring CurrentUser() {
    wchar_t name[260] = {};
    DWORD chars = 260;
    GetUserNameW(name, &chars);
    return name;
}

// Create with defaults that pass every early check: a 30-minute interval, "/quiet" parameters and
// a comment. Tests change one argument to reach an early return.
ResultCode Create(const char16_t* name = u"Tool", const char16_t* app = u"C:\\App\\tool.exe",
                  int32_t interval = 30) {
    return ManageScheduledTask(name, app, u"/quiet", interval, TASK_COMMAND_CREATE, u"Checks for news");
}

// One date of the UTC calendar, compared as a number.
int DateOf(const SYSTEMTIME& t) { return t.wYear * 10000 + t.wMonth * 100 + t.wDay; }

// A plain Create deletes the old task first, then makes, triggers and saves a new one; the log's
// Save line shows a null file name and 1.
TEST(ManageScheduledTask, CreateReplacesTheTaskWithADailyLoggedOnTask) {
    FakeTaskScheduler fakes;
    SYSTEMTIME before, after;
    // The trigger's begin date is read in UTC between these two readings, so a run across midnight
    // still passes: before 20261231 and after 20270101 accept either date.
    GetSystemTime(&before);
    EXPECT_EQ(0u, Create());
    GetSystemTime(&after);

    fakecom::TaskWorld& w = fakes.world;
    EXPECT_EQ(Log({"Delete Tool", "NewWorkItem Tool", "SetTrigger", "Save (null) 1", "SaveCompleted (null)"}),
              w.log);
    // The task won't start on battery power and runs only while its user is logged on.
    EXPECT_EQ(static_cast<DWORD>(TASK_FLAG_DONT_START_IF_ON_BATTERIES | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON), w.flags);
    EXPECT_EQ(L"C:\\App\\tool.exe", w.application);
    EXPECT_EQ(L"/quiet", w.parameters);
    EXPECT_EQ(L"Checks for news", w.comment);
    EXPECT_TRUE(w.accountSet);
    EXPECT_EQ(CurrentUser(), w.account);
    // The account is the current user with no password, which a run-only-if-logged-on task needs.
    EXPECT_TRUE(w.passwordNull);

    const TASK_TRIGGER& t = w.trigger;
    // 48 is the size of TASK_TRIGGER, which the record carries in itself.
    EXPECT_EQ(48, t.cbTriggerSize);
    const int begin = t.wBeginYear * 10000 + t.wBeginMonth * 100 + t.wBeginDay;
    EXPECT_TRUE(begin == DateOf(before) || begin == DateOf(after)) << begin;
    // All end fields zero: the trigger has no end date.
    EXPECT_EQ(0, t.wEndYear + t.wEndMonth + t.wEndDay);
    // The trigger starts at 00:01 and stays active for 1440 minutes, a whole day, repeating every
    // 30 minutes: 48 runs a day, every day.
    EXPECT_EQ(0, t.wStartHour);
    EXPECT_EQ(1, t.wStartMinute);
    EXPECT_EQ(1440u, t.MinutesDuration);
    EXPECT_EQ(30u, t.MinutesInterval);
    EXPECT_EQ(0u, t.rgFlags);
    EXPECT_EQ(TASK_TIME_TRIGGER_DAILY, t.TriggerType);
    EXPECT_EQ(1, t.Type.Daily.DaysInterval);
    EXPECT_EQ(0, t.wRandomMinutesInterval);
    EXPECT_EQ(0, t.Reserved1 + t.Reserved2);
    // One scheduler object was made, and the live count is back to zero once the call returns.
    EXPECT_EQ(1, w.created);
    EXPECT_EQ(0, w.live);
}

// Each case sets one answer of the world through a member pointer; the log shows how far Create
// went before it stopped, and the failing HRESULT is the result as a ResultCode (E_ACCESSDENIED
// gives 0x80070005).
TEST(ManageScheduledTask, EachStepOfCreateThatFailsIsTheResult) {
    struct Case {
        const char* what;
        // Pointer to the one HRESULT field of the world that this case sets.
        HRESULT fakecom::TaskWorld::*answer;
        HRESULT value;
        ResultCode result;
        Log log;
    } cases[] = {
        // A task that is not there is no reason to stop.
        {"no old task", &fakecom::TaskWorld::deleteAnswer, kNoSuchTask, 0,
         {"Delete Tool", "NewWorkItem Tool", "SetTrigger", "Save (null) 1", "SaveCompleted (null)"}},
        {"old task stays", &fakecom::TaskWorld::deleteAnswer, E_ACCESSDENIED, 0x80070005u, {"Delete Tool"}},
        {"new item", &fakecom::TaskWorld::newWorkItemAnswer, E_OUTOFMEMORY, 0x8007000Eu,
         {"Delete Tool", "NewWorkItem Tool"}},
        // The task itself is the work item when the object does not answer
        // for the base interface.
        {"work item", &fakecom::TaskWorld::queryWorkItemAnswer, E_NOINTERFACE, 0,
         {"Delete Tool", "NewWorkItem Tool", "SetTrigger", "Save (null) 1", "SaveCompleted (null)"}},
        {"trigger", &fakecom::TaskWorld::createTriggerAnswer, E_FAIL, 0x80004005u,
         {"Delete Tool", "NewWorkItem Tool"}},
        {"trigger record", &fakecom::TaskWorld::setTriggerAnswer, E_INVALIDARG, 0x80070057u,
         {"Delete Tool", "NewWorkItem Tool", "SetTrigger"}},
        {"persist", &fakecom::TaskWorld::queryPersistAnswer, E_NOINTERFACE, 0x80004002u,
         {"Delete Tool", "NewWorkItem Tool", "SetTrigger"}},
        // A task that was not saved does not exist: its failure is the
        // result, not the completion's success.
        {"save", &fakecom::TaskWorld::saveAnswer, E_ACCESSDENIED, 0x80070005u,
         {"Delete Tool", "NewWorkItem Tool", "SetTrigger", "Save (null) 1"}},
        {"save completed", &fakecom::TaskWorld::saveCompletedAnswer, E_NOTIMPL, 0x80004001u,
         {"Delete Tool", "NewWorkItem Tool", "SetTrigger", "Save (null) 1", "SaveCompleted (null)"}},
        // A success code is plain success.
        {"save completed S_FALSE", &fakecom::TaskWorld::saveCompletedAnswer, S_FALSE, 0,
         {"Delete Tool", "NewWorkItem Tool", "SetTrigger", "Save (null) 1", "SaveCompleted (null)"}},
    };
    // Every case gets its own fake, so no answer set by an earlier case carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTaskScheduler fakes;
        // Sets the field the member pointer names, on this fake's world.
        fakes.world.*c.answer = c.value;
        EXPECT_EQ(c.result, Create());
        EXPECT_EQ(c.log, fakes.world.log);
        EXPECT_EQ(0, fakes.world.live);
    }
    // When the scheduler object itself cannot be made, its code is the result for Create and for
    // Delete alike.
    FakeTaskScheduler unavailable;
    unavailable.world.createAnswer = REGDB_E_CLASSNOTREG;
    EXPECT_EQ(static_cast<ResultCode>(REGDB_E_CLASSNOTREG), Create());
    EXPECT_EQ(static_cast<ResultCode>(REGDB_E_CLASSNOTREG),
              ManageScheduledTask(u"Tool", u"", u"", 0, TASK_COMMAND_DELETE, u""));
}

// Interval 0, an empty or null program, an empty name for Create, a null name for Delete or an
// empty one for Run all return 0 before any scheduler object is made.
TEST(ManageScheduledTask, NothingToDoAsksNoTaskScheduler) {
    FakeTaskScheduler fakes;
    EXPECT_EQ(0u, Create(u"Tool", u"C:\\App\\tool.exe", 0));
    EXPECT_EQ(0u, Create(u"Tool", u"", 30));
    EXPECT_EQ(0u, Create(u"Tool", nullptr, 30));
    EXPECT_EQ(0u, Create(u"", u"C:\\App\\tool.exe", 30));
    EXPECT_EQ(0u, ManageScheduledTask(nullptr, u"", u"", 0, TASK_COMMAND_DELETE, u""));
    EXPECT_EQ(0u, ManageScheduledTask(u"", u"", u"", 0, TASK_COMMAND_RUN, u""));
    EXPECT_EQ(0, fakes.world.created);

    // A command beyond End asks for the Task Scheduler but does nothing.
    EXPECT_EQ(0u, ManageScheduledTask(u"Tool", u"", u"", 0, static_cast<TaskCommand>(4), u""));
    // An unknown command makes one scheduler object but calls nothing on it and still returns 0.
    EXPECT_EQ(1, fakes.world.created);
    EXPECT_TRUE(fakes.world.log.empty());
    EXPECT_EQ(0, fakes.world.live);
}

// Delete calls only Delete; Run activates the task and runs it; End activates it, reads its status
// and calls Terminate only when the status says it is running. A missing task is no failure for
// Delete but is the result for Run and End.
TEST(ManageScheduledTask, DeleteRunAndEnd) {
    struct Case {
        const char* what;
        TaskCommand command;
        HRESULT fakecom::TaskWorld::*answer;
        HRESULT value;
        ResultCode result;
        Log log;
    } cases[] = {
        {"delete", TASK_COMMAND_DELETE, &fakecom::TaskWorld::deleteAnswer, S_OK, 0, {"Delete Tool"}},
        {"delete missing", TASK_COMMAND_DELETE, &fakecom::TaskWorld::deleteAnswer, kNoSuchTask, 0, {"Delete Tool"}},
        {"delete denied", TASK_COMMAND_DELETE, &fakecom::TaskWorld::deleteAnswer, E_ACCESSDENIED, 0x80070005u,
         {"Delete Tool"}},
        {"run", TASK_COMMAND_RUN, &fakecom::TaskWorld::runAnswer, S_OK, 0, {"Activate Tool", "Run"}},
        {"run fails", TASK_COMMAND_RUN, &fakecom::TaskWorld::runAnswer, SCHED_E_SERVICE_NOT_RUNNING,
         static_cast<ResultCode>(SCHED_E_SERVICE_NOT_RUNNING), {"Activate Tool", "Run"}},
        {"run missing", TASK_COMMAND_RUN, &fakecom::TaskWorld::activateAnswer, kNoSuchTask, 0x80070002u,
         {"Activate Tool"}},
        {"end not running", TASK_COMMAND_END, &fakecom::TaskWorld::status, SCHED_S_TASK_READY, 0,
         {"Activate Tool", "GetStatus"}},
        {"end running", TASK_COMMAND_END, &fakecom::TaskWorld::status, SCHED_S_TASK_RUNNING, 0,
         {"Activate Tool", "GetStatus", "Terminate"}},
        {"end missing", TASK_COMMAND_END, &fakecom::TaskWorld::activateAnswer, kNoSuchTask, 0x80070002u,
         {"Activate Tool"}},
        {"status unknown", TASK_COMMAND_END, &fakecom::TaskWorld::getStatusAnswer, E_FAIL, 0x80004005u,
         {"Activate Tool", "GetStatus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTaskScheduler fakes;
        fakes.world.*c.answer = c.value;
        EXPECT_EQ(c.result, ManageScheduledTask(u"Tool", u"", u"", 0, c.command, u""));
        EXPECT_EQ(c.log, fakes.world.log);
        EXPECT_EQ(0, fakes.world.live);
    }
    // Ending a running task answers what Terminate answers.
    FakeTaskScheduler fakes;
    // A running task reaches Terminate, and Terminate's E_ACCESSDENIED becomes the result.
    fakes.world.status = SCHED_S_TASK_RUNNING;
    fakes.world.terminateAnswer = E_ACCESSDENIED;
    EXPECT_EQ(0x80070005u, ManageScheduledTask(u"Tool", u"", u"", 0, TASK_COMMAND_END, u""));
}

// The Task Scheduler's service reads a task's file whenever it changes; a
// deletion that meets that reader waits for it, for a while only.
TEST(ManageScheduledTask, DeletionWaitsForAMomentaryReader) {
    // A sharing violation from Delete: the task's file is held by a reader.
    const HRESULT busy = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    struct Case {
        const char* what;
        TaskCommand command;
        // busyTimes is how many Delete calls answer busy before one succeeds; deletes is how many
        // Delete calls the log must show.
        int busyTimes;
        ResultCode result;
        size_t deletes;
    } cases[] = {
        {"delete, read twice", TASK_COMMAND_DELETE, 2, 0, 3},
        {"create, old task read once", TASK_COMMAND_CREATE, 1, 0, 2},
        {"delete, held on", TASK_COMMAND_DELETE, 1000, static_cast<ResultCode>(busy), 10},
    };
    // Two busy answers give three Delete calls and success; a task held on for good gives up after
    // ten calls and returns the busy code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTaskScheduler fakes;
        fakes.world.deleteBusy = c.busyTimes;
        EXPECT_EQ(c.result, ManageScheduledTask(u"Tool", u"C:\\Tools\\tool.exe", u"", 15, c.command, u""));
        size_t deletes = 0;
        // Counts only the Delete lines; Create's later calls are left out.
        for (const std::string& call : fakes.world.log) deletes += call == "Delete Tool" ? 1 : 0;
        EXPECT_EQ(c.deletes, deletes);
        EXPECT_EQ(0, fakes.world.live);
    }
}

// The caller's apartment is set up first; the operation must not end it.
TEST(ManageScheduledTask, LeavesTheCallersComAsItWas) {
    FakeTaskScheduler fakes;
    // S_OK shows this thread had no COM yet, so the later S_FALSE is due to this initialisation
    // alone.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    EXPECT_EQ(0u, ManageScheduledTask(u"Tool", u"", u"", 0, TASK_COMMAND_DELETE, u""));
    // Still initialised: a further initialisation only counts up.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // Two uninitialisations balance the two successful CoInitializeEx calls.
    CoUninitialize();
    CoUninitialize();
}

// DailyTaskTrigger takes the date of the day given and ignores its time: 23:59 still gives a start
// at 00:01 on 2026-12-31.
TEST(DailyTaskTrigger, FieldsOfTheRecord) {
    SYSTEMTIME day = {};
    day.wYear = 2026;
    day.wMonth = 12;
    day.wDay = 31;
    day.wHour = 23;
    day.wMinute = 59;
    TASK_TRIGGER t = DailyTaskTrigger(day, 15);
    TASK_TRIGGER expected = {};
    expected.cbTriggerSize = 48;
    expected.wBeginYear = 2026;
    expected.wBeginMonth = 12;
    expected.wBeginDay = 31;
    expected.wStartMinute = 1;
    expected.MinutesDuration = 1440;
    expected.MinutesInterval = 15;
    expected.TriggerType = TASK_TIME_TRIGGER_DAILY;
    expected.Type.Daily.DaysInterval = 1;
    // The whole record is compared, so every field not set in expected must be zero.
    EXPECT_EQ(0, memcmp(&expected, &t, sizeof(t)));
}

// ---- inside a run's transaction ------------------------------------------------

// The lines the process's log takes while a test watches (the first sink
// attached keeps the log: this one stays for the rest of the process).
class WatchedLog : public LogSink {
public:
    // Function-local storage kept for the whole process: text piles up across tests, so checks
    // search it rather than compare it.
    static std::string& Text() {
        static std::string text;
        return text;
    }
    // Attaches this sink only when the process log has none yet; a sink attached earlier would
    // keep the lines from Text.
    static void Attach() {
        if (!ProcessLog().Attached()) ProcessLog().Attach(std::unique_ptr<LogSink>(new WatchedLog));
        // An undo's own lines go to the log as in a run's transaction.
        SetUndoLog(&LogText);
    }
    // Appends the bytes and always reports success.
    bool Write(const std::string& bytes) override {
        Text() += bytes;
        return true;
    }
};

// A copy of the record's texts, so a whole list can be compared in one check.
std::vector<std::u16string> Texts(const UndoRecord& r) { return r.texts; }

// With Activate answering not found, the task is absent, and its Create is recorded as
// UNDO_TASK_CREATED with the name alone.
TEST(ScheduledTaskUndo, CreateOfANewTaskIsUndoneByDeletingIt) {
    TempDir dir;
    FakeTaskScheduler fakes;
    fakes.world.activateAnswer = kNoSuchTask;
    MemoryChangeJournal journal(dir.WidePath());
    EXPECT_EQ(0u, Create());
    EXPECT_EQ(0u, Create());  // the second create of the run saves nothing more
    ASSERT_EQ(1u, journal.records.size());
    EXPECT_EQ(UNDO_TASK_CREATED, journal.records[0].kind);
    EXPECT_EQ(std::vector<std::u16string>({u"Tool"}), Texts(journal.records[0]));
    // The check for an existing task comes before the Delete that replaces it.
    EXPECT_EQ("Activate Tool", fakes.world.log.at(0));
    EXPECT_EQ("Delete Tool", fakes.world.log.at(1));

    // The undo deletes the task; done twice, the missing task is no failure.
    fakes.world.log.clear();
    EXPECT_EQ(0u, journal.UndoAll());
    // The task is already gone, so the second undo's Delete answers not found and must still give
    // 0.
    fakes.world.deleteAnswer = kNoSuchTask;
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(Log({"Delete Tool", "Delete Tool"}), fakes.world.log);

    // Deleting a task that is not there saves nothing: a later create of
    // the run still saves that there was none.
    MemoryChangeJournal second(dir.WidePath());
    // The second journal shares the directory; Activate still answers not found.
    EXPECT_EQ(0u, ManageScheduledTask(u"Other", u"", u"", 0, TASK_COMMAND_DELETE, u""));
    EXPECT_TRUE(second.records.empty());
    EXPECT_EQ(0u, Create(u"Other"));
    ASSERT_EQ(1u, second.records.size());
    EXPECT_EQ(UNDO_TASK_CREATED, second.records[0].kind);
    EXPECT_EQ(0, fakes.world.live);
}

// For both Create and Delete on a task that exists, the journal holds one UNDO_TASK_SAVED record
// with the task's name and the path of a copy of its definition. Only the change field tells a
// replace from a removal.
TEST(ScheduledTaskUndo, AnExistingTaskIsSavedBeforeItIsReplacedOrDeletedAndLoadedBack) {
    struct Case {
        TaskCommand command;
        uint16_t change;
    } cases[] = {{TASK_COMMAND_CREATE, UNDO_CHANGE_WRITE}, {TASK_COMMAND_DELETE, UNDO_CHANGE_REMOVE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        FakeTaskScheduler fakes;
        MemoryChangeJournal journal(dir.WidePath());
        EXPECT_EQ(0u, ManageScheduledTask(u"Tool", u"C:\\App\\tool.exe", u"", 15, c.command, u""));
        ASSERT_EQ(1u, journal.records.size());
        const UndoRecord& r = journal.records[0];
        EXPECT_EQ(UNDO_TASK_SAVED, r.kind);
        EXPECT_EQ(c.change, r.change);
        ASSERT_EQ(2u, r.texts.size());
        EXPECT_EQ(u"Tool", r.texts[0]);
        const std::string copy = U8(r.texts[1]);
        // The first copy in the journal's directory is named backup1.job.
        EXPECT_EQ(dir.Path() + "backup1.job", copy);
        // The copy is written before the task is touched.
        ASSERT_LE(3u, fakes.world.log.size());
        // The copy is saved with 0 before Delete runs, so a failing copy would leave the old task
        // untouched.
        EXPECT_EQ(Log({"Activate Tool", "Save " + copy + " 0", "Delete Tool"}),
                  Log(fakes.world.log.begin(), fakes.world.log.begin() + 3));

        // Undo deletes whatever task is there, makes a new item, loads the copy into it and saves
        // it under the task's name.
        const Log restore = {"Delete Tool", "NewWorkItem Tool", "Load " + copy, "Save (null) 1",
                             "SaveCompleted (null)"};
        fakes.world.log.clear();
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(restore, fakes.world.log);
        // Again (an interrupted rollback): the same definition once more.
        fakes.world.log.clear();
        fakes.world.deleteAnswer = kNoSuchTask;
        fakes.world.saveCompletedAnswer = E_NOTIMPL;  // Wine's answer: the save decides
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(restore, fakes.world.log);
        EXPECT_EQ(0, fakes.world.live);
    }
}

// Each failure of an undo is both its result and a line in the process log naming the task.
TEST(ScheduledTaskUndo, ATaskThatCannotBePutBackIsLoggedAndIsTheUndosFailure) {
    WatchedLog::Attach();
    TempDir dir;
    FakeTaskScheduler fakes;
    MemoryChangeJournal journal(dir.WidePath());
    // No copy can be made: the task is still replaced, and the record says so.
    fakes.world.saveCopyAnswer = E_ACCESSDENIED;
    EXPECT_EQ(0u, Create(u"NoCopy"));
    ASSERT_EQ(1u, journal.records.size());
    EXPECT_EQ(std::vector<std::u16string>({u"NoCopy", u""}), Texts(journal.records[0]));
    fakes.world.log.clear();
    // An empty copy path gives ERR_NOT_FOUND without a single Task Scheduler call.
    EXPECT_EQ(ERR_NOT_FOUND, journal.UndoAll());
    // The run's task is left alone.
    EXPECT_TRUE(fakes.world.log.empty());
    EXPECT_NE(std::string::npos,
              WatchedLog::Text().find("The scheduled task NoCopy could not be restored: no copy of its definition"));

    // A copy the Task Scheduler cannot load: its answer, and the line.
    MemoryChangeJournal loading(dir.WidePath());
    fakes.world.saveCopyAnswer = S_OK;
    EXPECT_EQ(0u, Create(u"Unloadable"));
    ASSERT_EQ(1u, loading.records.size());
    // The copy exists, but loading it fails: the load's code is both the result and the logged
    // hex.
    fakes.world.loadAnswer = SCHED_E_INVALID_TASK;
    EXPECT_EQ(static_cast<ResultCode>(SCHED_E_INVALID_TASK), loading.UndoAll());
    EXPECT_NE(std::string::npos,
              WatchedLog::Text().find("The scheduled task Unloadable could not be restored: 0x8004130E"))
        << WatchedLog::Text();

    // A saved copy that has gone.
    ASSERT_TRUE(DeleteFileW(reinterpret_cast<const wchar_t*>(loading.records[0].texts[1].c_str())));
    fakes.world.loadAnswer = S_OK;
    // The same record undone once more, now with its copy file removed: the result is the Windows
    // file-not-found code.
    EXPECT_EQ(static_cast<ResultCode>(ERROR_FILE_NOT_FOUND), loading.UndoAll());
    EXPECT_NE(std::string::npos, WatchedLog::Text().find("The scheduled task Unloadable could not be restored: its saved"));
}

// A record with no name, or of another kind, is refused as ERR_BAD_DATA before any scheduler
// object is made.
TEST(ScheduledTaskUndo, RecordsNoRunWritesReachNoTaskScheduler) {
    FakeTaskScheduler fakes;
    UndoRecord noName;
    noName.kind = UNDO_TASK_CREATED;
    noName.texts = {u""};
    UndoRecord otherKind;
    otherKind.kind = UNDO_ZONE_MAPPING;
    otherKind.texts = {u"Tool"};
    EXPECT_EQ(ERR_BAD_DATA, UndoChange(noName));
    EXPECT_EQ(ERR_BAD_DATA, UndoTaskChange(otherKind));
    EXPECT_EQ(0, fakes.world.created);
}

// When the journal cannot append, Create and Delete return its error and never reach Delete or
// NewWorkItem.
TEST(ScheduledTaskUndo, AJournalThatCannotSaveStopsTheChange) {
    TempDir dir;
    for (TaskCommand command : {TASK_COMMAND_CREATE, TASK_COMMAND_DELETE}) {
        FakeTaskScheduler fakes;
        MemoryChangeJournal journal(dir.WidePath());
        journal.failAppend = ERROR_DISK_FULL;
        EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL),
                  ManageScheduledTask(u"Tool", u"C:\\App\\tool.exe", u"", 15, command, u""));
        for (const std::string& call : fakes.world.log) {
            // rfind with position 0 returns 0 only when the call starts with that word.
            EXPECT_NE(0u, call.rfind("Delete", 0)) << call;
            EXPECT_NE(0u, call.rfind("NewWorkItem", 0)) << call;
        }
        EXPECT_EQ(0, fakes.world.live);
    }
    // Run and End change nothing that needs saving.
    FakeTaskScheduler fakes;
    // Run and End append nothing, so a journal that cannot save does not stop them.
    MemoryChangeJournal journal(dir.WidePath());
    journal.failAppend = ERROR_DISK_FULL;
    EXPECT_EQ(0u, ManageScheduledTask(u"Tool", u"", u"", 0, TASK_COMMAND_RUN, u""));
    EXPECT_EQ(0u, ManageScheduledTask(u"Tool", u"", u"", 0, TASK_COMMAND_END, u""));
    EXPECT_TRUE(journal.records.empty());
}

// ---- the action ------------------------------------------------------------

std::string ScriptBody(const std::string& elements) {
    // Wraps the elements in an install list whose description template for this action is "Task
    // $[name]: $[type]".
    return InstallListBody("<SetAppTaskScheduler><en_us>Task $[name]: $[type]</en_us></SetAppTaskScheduler>",
                           elements);
}

// Loads one SetAppTaskScheduler element and builds the action from the list's first child; action
// stays empty if the script did not load.
struct OneTask {
    explicit OneTask(const std::string& attributes)
        : script(ScriptBody("<SetAppTaskScheduler " + attributes + "/>")) {
        if (script.loaded == RESULT_OK && script.list && script.list->ChildAt(0))
            action.reset(new SetAppTaskSchedulerAction(script.list->ChildAt(0)));
    }
    // Execute and Describe use action as it is, so tests check that it exists before they call
    // them.
    ResultCode Execute() { return action->Execute(context); }
    // Describe's result code goes through rc; the text is returned as UTF-8.
    std::string Describe(ResultCode* rc) {
        EncodedString out;
        *rc = action->Describe(script.descriptions.get(), context, out);
        return Utf8(out);
    }

    LoadedScript script;
    SetupContext context;
    std::unique_ptr<SetAppTaskSchedulerAction> action;
};

// The interval is read from the number a value starts with: "5min" gives 5, and "often" gives 0
// with no error. Run keeps an interval of 7 that it does not use.
TEST(SetAppTaskSchedulerAction, ParseAndDescription) {
    struct Case {
        const char* attributes;
        ResultCode result;
        const char* text;
        int interval;
    } cases[] = {
        // Only "Create" written exactly gets the bracketed suffix.
        {"Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\" Param=\"/s\" Interval=\"30\"", 0,
         "Task Upd: Create[C:\\u.exe /s]", 30},
        {"Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\" Interval=\"5min\"", 0, "Task Upd: Create[C:\\u.exe ]", 5},
        {"Name=\"Upd\" Type=\"create\" AppPath=\"C:\\u.exe\" Param=\"/s\" Interval=\"30\"", ERR_INVALID_PARAMETER, "",
         0},
        {"Name=\"Upd\" Type=\"Delete\"", 0, "Task Upd: Delete", 0},
        {"Name=\"Upd\" Type=\"Run\" Interval=\"7\"", 0, "Task Upd: Run", 7},
        {"Name=\"Upd\" Type=\"End\" Description=\"\"", 0, "Task Upd: End", 0},
        {"Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\" Interval=\"often\"", 0, "Task Upd: Create[C:\\u.exe ]",
         0},
        // Required attributes and the ones that must not be empty.
        {"Type=\"Delete\"", ERR_XML_NO_ATTRIBUTE, "", 0},
        {"Name=\"\" Type=\"Delete\"", ERR_INVALID_PARAMETER, "", 0},
        {"Name=\"Upd\"", ERR_XML_NO_ATTRIBUTE, "", 0},
        {"Name=\"Upd\" Type=\"\"", ERR_INVALID_PARAMETER, "", 0},
        {"Name=\"Upd\" Type=\"Delete\" Param=\"\"", ERR_INVALID_PARAMETER, "", 0},
        {"Name=\"Upd\" Type=\"Delete\" AppPath=\"\"", ERR_INVALID_PARAMETER, "", 0},
        {"Name=\"Upd\" Type=\"Delete\" Interval=\"\"", ERR_INVALID_PARAMETER, "", 0},
        {"Name=\"Upd\" Type=\"Create\" Interval=\"30\"", ERR_XML_NO_ATTRIBUTE, "", 0},
        {"Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\"", ERR_XML_NO_ATTRIBUTE, "", 0},
        {"Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\" Interval=\"\"", ERR_INVALID_PARAMETER, "", 0},
        {"Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\" Param=\"\" Interval=\"3\"", ERR_INVALID_PARAMETER, "",
         0},
        // Delete, Run and End need neither program nor interval; any other
        // type is refused.
        {"Name=\"Upd\" Type=\"Other\"", ERR_INVALID_PARAMETER, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        OneTask one(c.attributes);
        ASSERT_TRUE(one.action);
        ResultCode rc = 1;
        EXPECT_EQ(c.text, one.Describe(&rc));
        EXPECT_EQ(c.result, rc);
        // Interval is checked only for elements the description accepted.
        if (rc == 0) {
            EXPECT_EQ(c.interval, one.action->Interval());
        }
    }

    // CommandOf matches the four type words exactly; any other text, "end" included, falls to
    // Create.
    struct Command {
        const char16_t* type;
        TaskCommand command;
    } commands[] = {
        {u"Create", TASK_COMMAND_CREATE}, {u"Delete", TASK_COMMAND_DELETE}, {u"Run", TASK_COMMAND_RUN},
        {u"End", TASK_COMMAND_END},       {u"end", TASK_COMMAND_CREATE},    {u"Stop", TASK_COMMAND_CREATE},
    };
    for (const Command& c : commands) {
        // 65001 is the UTF-8 code page.
        EXPECT_EQ(c.command, SetAppTaskSchedulerAction::CommandOf(EncodedString::FromWide(c.type, 65001)))
            << U8(c.type);
    }
}

// Each block gets its own fake, so every log and count starts empty.
TEST(SetAppTaskSchedulerAction, ExecuteHandsItsFieldsToTheTaskScheduler) {
    {
        FakeTaskScheduler fakes;
        // Every attribute of the element reaches the task that is saved, the interval as the
        // trigger's repeat.
        OneTask one("Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\" Param=\"/s\" Interval=\"45\" "
                    "Description=\"Looks for updates\"");
        EXPECT_EQ(0u, one.Execute());
        EXPECT_EQ(L"C:\\u.exe", fakes.world.application);
        EXPECT_EQ(L"/s", fakes.world.parameters);
        EXPECT_EQ(L"Looks for updates", fakes.world.comment);
        EXPECT_EQ(45u, fakes.world.trigger.MinutesInterval);
    }
    {
        // Any other type text is refused before the Task Scheduler is asked.
        FakeTaskScheduler fakes;
        OneTask one("Name=\"Upd\" Type=\"Make\" AppPath=\"C:\\u.exe\" Interval=\"10\"");
        EXPECT_EQ(ERR_INVALID_PARAMETER, one.Execute());
        EXPECT_TRUE(fakes.world.log.empty());
    }
    {
        // An interval of 0 (or no number) makes no task.
        FakeTaskScheduler fakes;
        OneTask zero("Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\" Interval=\"0\"");
        OneTask words("Name=\"Upd\" Type=\"Create\" AppPath=\"C:\\u.exe\" Interval=\"hourly\"");
        EXPECT_EQ(0u, zero.Execute());
        EXPECT_EQ(0u, words.Execute());
        // Both tasks return 0 without making a scheduler object.
        EXPECT_EQ(0, fakes.world.created);
    }
    {
        FakeTaskScheduler fakes;
        fakes.world.deleteAnswer = kNoSuchTask;
        OneTask del("Name=\"Upd\" Type=\"Delete\"");
        EXPECT_EQ(0u, del.Execute());
        OneTask end("Name=\"Upd\" Type=\"End\"");
        EXPECT_EQ(0u, end.Execute());
        // A missing task is no failure for Delete, and the fake's default status does not lead End
        // to Terminate.
        EXPECT_EQ(Log({"Delete Upd", "Activate Upd", "GetStatus"}), fakes.world.log);
        // A malformed element reaches no Task Scheduler.
        OneTask bad("Name=\"Upd\" Type=\"Delete\" Param=\"\"");
        EXPECT_EQ(ERR_INVALID_PARAMETER, bad.Execute());
        // One scheduler object for Delete and one for End; the malformed element adds none.
        EXPECT_EQ(2, fakes.world.created);
    }
}

// ---- the system's own Task Scheduler ------------------------------------------

const char16_t* U(const std::wstring& text) { return reinterpret_cast<const char16_t*>(text.c_str()); }

// What the system answers when a saved task's save is completed: Wine saves
// the task but does not implement SaveCompleted; Windows completes it. (The
// fakes above are where a Create that succeeds is checked in full.)
HRESULT SaveCompletedAnswer() { return RunsUnderWine() ? E_NOTIMPL : S_OK; }

// The system's Task Scheduler, used the plain way to look at what the
// operation left behind and to save tasks the way every system can.
class SystemTasks {
public:
    // com_ is built before this body runs, so COM is ready for CoCreateInstance; a failure only
    // leaves scheduler_ empty, which Ready reports.
    SystemTasks() {
        CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                         scheduler_.ReceiveVoid());
    }
    // Removes the test task so that none outlives the test; the answer is ignored.
    ~SystemTasks() {
        if (scheduler_) scheduler_->Delete(name.c_str());
    }
    bool Ready() const { return static_cast<bool>(scheduler_); }

    // Returns an empty pointer when Activate fails; tests use it to see whether the task exists.
    ComPtr<ITask> Open() {
        ComPtr<ITask> task;
        scheduler_->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(task.Receive()));
        return task;
    }

    // Saves a task of that name with the settings and trigger a Create
    // gives, leaving out the flags: Wine's task answers no query for
    // IScheduledWorkItem.
    HRESULT Save(const wchar_t* params) {
        // NewWorkItem fails if a task of that name exists; the tests delete it or start without
        // one before calling this.
        ComPtr<ITask> task;
        HRESULT hr = scheduler_->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                             reinterpret_cast<IUnknown**>(task.Receive()));
        if (FAILED(hr)) return hr;
        task->SetApplicationName(L"C:\\windows\\system32\\cmd.exe");
        task->SetParameters(params);
        // Adds the daily trigger with a 20-minute repeat and saves; the result is what completing
        // the save answers.
        return AddDailyTriggerAndSave(task.Get(), 20);
    }

    // The process id keeps the tasks of test processes running side by side apart.
    std::wstring name = L"ZsTestTask" + std::to_wstring(GetCurrentProcessId());

private:
    // Declared before scheduler_, so it is destroyed after it and COM outlives the last release.
    CoInitScope com_;
    ComPtr<ITaskScheduler> scheduler_;
};

std::wstring Parameters(ITask* task) {
    LPWSTR text = nullptr;
    if (FAILED(task->GetParameters(&text))) return L"<none>";
    std::wstring value = text;
    CoTaskMemFree(text);
    return value;
}

TEST(ScheduledTaskOnThisSystem, CreateReplacesTheTaskWithItsTrigger) {
    SystemTasks system;
    ASSERT_TRUE(system.Ready());
    // The old task exists with its own parameters, so the Create below has to replace it.
    ASSERT_EQ(SaveCompletedAnswer(), system.Save(L"/c old"));
    ComPtr<ITask> old = system.Open();
    ASSERT_TRUE(old);
    EXPECT_EQ(L"/c old", Parameters(old.Get()));
    old.Reset();

    // Wine's task object answers no query for IScheduledWorkItem; the task
    // is still set up and saved, and what SaveCompleted answers is the result.
    SYSTEMTIME before, after;
    GetSystemTime(&before);
    // Under Wine the result is E_NOTIMPL from SaveCompleted, even though the task is saved.
    EXPECT_EQ(static_cast<ResultCode>(SaveCompletedAnswer()),
              ManageScheduledTask(U(system.name), u"C:\\windows\\system32\\cmd.exe", u"/c new", 20,
                                  TASK_COMMAND_CREATE, u"zs test"));
    GetSystemTime(&after);

    ComPtr<ITask> task = system.Open();
    ASSERT_TRUE(task);
    EXPECT_EQ(L"/c new", Parameters(task.Get()));
    LPWSTR app = nullptr;
    ASSERT_EQ(S_OK, task->GetApplicationName(&app));
    EXPECT_EQ(std::wstring(L"C:\\windows\\system32\\cmd.exe"), app);
    CoTaskMemFree(app);

    WORD triggers = 0;
    ASSERT_EQ(S_OK, task->GetTriggerCount(&triggers));
    ASSERT_EQ(1, triggers);
    ComPtr<ITaskTrigger> trigger;
    ASSERT_EQ(S_OK, task->GetTrigger(0, trigger.Receive()));
    TASK_TRIGGER t = {};
    // GetTrigger needs the record's size set before it fills the record.
    t.cbTriggerSize = sizeof t;
    ASSERT_EQ(S_OK, trigger->GetTrigger(&t));
    EXPECT_EQ(TASK_TIME_TRIGGER_DAILY, t.TriggerType);
    EXPECT_EQ(1, t.Type.Daily.DaysInterval);
    const int begin = t.wBeginYear * 10000 + t.wBeginMonth * 100 + t.wBeginDay;
    EXPECT_TRUE(begin == DateOf(before) || begin == DateOf(after)) << begin;
    EXPECT_EQ(0, t.wStartHour);
    EXPECT_EQ(1, t.wStartMinute);
    EXPECT_EQ(1440u, t.MinutesDuration);
    EXPECT_EQ(20u, t.MinutesInterval);
}

TEST(ScheduledTaskOnThisSystem, RunEndAndDeleteReachASavedTask) {
    SystemTasks system;
    ASSERT_TRUE(system.Ready());
    ASSERT_EQ(SaveCompletedAnswer(), system.Save(L"/c exit"));
    ASSERT_TRUE(system.Open());

    // A saved task that runs "cmd /c exit" and ends at once.
    ResultCode run = ManageScheduledTask(U(system.name), u"", u"", 0, TASK_COMMAND_RUN, u"");
    ResultCode end = ManageScheduledTask(U(system.name), u"", u"", 0, TASK_COMMAND_END, u"");
    // The run request is taken; End then ends the task if it still runs
    // (under Wine it no longer does) and answers 0 either way.
    EXPECT_EQ(0u, run);
    EXPECT_EQ(0u, end);
    EXPECT_TRUE(system.Open());

    // Delete removes the task; deleting it once more is no failure.
    EXPECT_EQ(0u, ManageScheduledTask(U(system.name), u"", u"", 0, TASK_COMMAND_DELETE, u""));
    // The deleted task can no longer be opened; deleting it again still gives 0.
    EXPECT_FALSE(system.Open());
    EXPECT_EQ(0u, ManageScheduledTask(U(system.name), u"", u"", 0, TASK_COMMAND_DELETE, u""));

    // A task that is not there cannot be run or ended.
    EXPECT_EQ(0x80070002u, ManageScheduledTask(U(system.name), u"", u"", 0, TASK_COMMAND_RUN, u""));
    EXPECT_EQ(0x80070002u, ManageScheduledTask(U(system.name), u"", u"", 0, TASK_COMMAND_END, u""));
}

// The system's Task Scheduler inside a run: Wine saves, loads and deletes
// tasks, so the undo is seen whole here.
TEST(ScheduledTaskOnThisSystem, ARunsCreateAndDeleteAreUndone) {
    TempDir dir;
    SystemTasks system;
    ASSERT_TRUE(system.Ready());

    // A task the run creates is gone again.
    {
        MemoryChangeJournal journal(dir.WidePath());
        EXPECT_EQ(static_cast<ResultCode>(SaveCompletedAnswer()),
                  ManageScheduledTask(U(system.name), u"C:\\windows\\system32\\cmd.exe", u"/c new", 20,
                                      TASK_COMMAND_CREATE, u"zs test"));
        // The created task exists on the system until the undo removes it.
        ASSERT_TRUE(system.Open());
        ASSERT_EQ(1u, journal.records.size());
        EXPECT_EQ(UNDO_TASK_CREATED, journal.records[0].kind);
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_FALSE(system.Open());
        // A second undo meets no task and still succeeds.
        EXPECT_EQ(0u, journal.UndoAll());
    }

    // A task replaced by the run, and one deleted by it, come back as they were.
    for (TaskCommand command : {TASK_COMMAND_CREATE, TASK_COMMAND_DELETE}) {
        SCOPED_TRACE(command);
        // The result is ignored: this only clears any task left by the block above.
        ManageScheduledTask(U(system.name), u"", u"", 0, TASK_COMMAND_DELETE, u"");
        ASSERT_EQ(SaveCompletedAnswer(), system.Save(L"/c old"));
        // A fresh backup directory for each command, so each journal writes its own first copy.
        TempDir backups;
        MemoryChangeJournal journal(backups.WidePath());
        ManageScheduledTask(U(system.name), u"C:\\windows\\system32\\cmd.exe", u"/c new", 20, command, u"");
        ComPtr<ITask> changed = system.Open();
        if (command == TASK_COMMAND_CREATE) {
            ASSERT_TRUE(changed);
            EXPECT_EQ(L"/c new", Parameters(changed.Get()));
        } else {
            EXPECT_FALSE(changed);
        }
        changed.Reset();
        ASSERT_EQ(1u, journal.records.size());
        EXPECT_EQ(UNDO_TASK_SAVED, journal.records[0].kind);
        // The record holds the path of the saved copy.
        ASSERT_FALSE(journal.records[0].Text(1).empty());

        // The undo runs twice, as an interrupted rollback would; each pass must load the old
        // definition back, down to its trigger.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(0u, journal.UndoAll()) << pass;
            ComPtr<ITask> task = system.Open();
            ASSERT_TRUE(task) << pass;
            EXPECT_EQ(L"/c old", Parameters(task.Get()));
            WORD triggers = 0;
            ASSERT_EQ(S_OK, task->GetTriggerCount(&triggers));
            ASSERT_EQ(1, triggers);
            ComPtr<ITaskTrigger> trigger;
            ASSERT_EQ(S_OK, task->GetTrigger(0, trigger.Receive()));
            TASK_TRIGGER t = {};
            t.cbTriggerSize = sizeof t;
            ASSERT_EQ(S_OK, trigger->GetTrigger(&t));
            EXPECT_EQ(20u, t.MinutesInterval);
        }
    }
}

}  // namespace

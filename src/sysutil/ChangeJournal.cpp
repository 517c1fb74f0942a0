// The pointer to the running transaction's journal.
#include "sysutil/ChangeJournal.h"

#include <atomic>

namespace {
// Atomic, because the transaction sets and clears it while the worker thread that runs the list
// reads it.
std::atomic<ChangeJournal*> g_activeJournal{nullptr};
std::atomic<UndoLogFunction> g_undoLog{nullptr};
}  // namespace

void SetUndoLog(UndoLogFunction log) { g_undoLog.store(log); }

void WriteUndoLog(const std::u16string& line) {
    // The pointer is loaded once, so it cannot change between the test and the call; with no log
    // set, the line is dropped.
    if (UndoLogFunction log = g_undoLog.load()) log(line);
}

ChangeJournal* ActiveChangeJournal() { return g_activeJournal.load(); }

void SetActiveChangeJournal(ChangeJournal* journal) { g_activeJournal.store(journal); }

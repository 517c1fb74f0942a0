// The pointer to the running transaction's journal.
#include "sysutil/ChangeJournal.h"

#include <atomic>

namespace {
std::atomic<ChangeJournal*> g_activeJournal{nullptr};
}  // namespace

ChangeJournal* ActiveChangeJournal() { return g_activeJournal.load(); }

void SetActiveChangeJournal(ChangeJournal* journal) { g_activeJournal.store(journal); }

#pragma once
// ChangeJournal: the run's write-ahead journal, as the operations that
// change the machine see it. While a run's transaction is open, every
// operation that changes a file, a directory, a registry value or key, a
// certificate store, a zone mapping or a scheduled task first saves what
// undoes the change (see sysutil/UndoRecord.h) through the active journal,
// and makes the change only when that succeeded. With no active journal
// (tests, the finish list, the clean-up) the operations save nothing.
#include <cstdint>
#include <string>

#include "ResultCode.h"
#include "sysutil/UndoRecord.h"

class ChangeJournal {
public:
    virtual ~ChangeJournal() = default;

    // Writes the record and flushes it to the disk. When it fails the
    // caller must not make the change (its failure is the caller's result).
    virtual ResultCode Append(const UndoRecord& record) = 0;

    // True the first time `key` is asked for in this run, false after: only
    // the first change of an item saves its state from before the run
    // (later changes would save the run's own). Keys are built by the
    // savers ("file:" plus the path folded to upper case, and so on).
    virtual bool FirstTouch(const std::u16string& key) = 0;

    // A fresh, unused path on the volume of `path`, inside a protected
    // directory of the run, where a backup of `path` can be linked, copied
    // or renamed to. The directory is made on first use.
    virtual ResultCode BackupPathFor(const std::u16string& path, std::u16string& backup) = 0;
};

// The journal of the running transaction, or null when none is open. Set by
// the transaction when it opens and cleared when it ends; read by the
// worker thread that runs the list.
ChangeJournal* ActiveChangeJournal();
void SetActiveChangeJournal(ChangeJournal* journal);

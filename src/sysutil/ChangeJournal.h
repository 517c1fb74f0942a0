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
#include <vector>

#include "ResultCode.h"
#include "sysutil/UndoRecord.h"

class ChangeJournal {
public:
    virtual ~ChangeJournal() = default;

    // Writes the record and flushes it to the disk. When it fails the
    // caller must not make the change (its failure is the caller's result).
    virtual ResultCode Append(const UndoRecord& record) = 0;
    // Append for many records at once, with one flush: what an operation
    // on many items (a directory copied from the package) saves before the
    // first of them changes. All or none of them count as written.
    virtual ResultCode AppendAll(const std::vector<UndoRecord>& records) = 0;

    // True the first time `key` is asked for in this run, false after: only
    // the first change of an item saves its state from before the run
    // (later changes would save the run's own). Keys are built by the
    // savers ("file:" plus the path folded to upper case, and so on).
    virtual bool FirstTouch(const std::u16string& key) = 0;
    // True when FirstTouch was asked for `key` in this run; asks nothing.
    virtual bool Touched(const std::u16string& key) const = 0;
    // Gives a first touch back: the save that took it could not write its
    // records, so the item's next change must save it again.
    virtual void Untouch(const std::u16string& key) = 0;

    // A fresh, unused path on the volume of `path`, inside a protected
    // directory of the run, where a backup of `path` can be linked, copied
    // or renamed to. The directory is made on first use.
    virtual ResultCode BackupPathFor(const std::u16string& path, std::u16string& backup) = 0;

    // What a write of the run left in a file, measured while the bytes
    // went by, so that the install record need not read the file again:
    // its size, SHA-256 and the last-write time the file had just after.
    // A later change of the file (a time or size that differ) makes the
    // note worthless; Forget drops it at once. The journal keeps the notes
    // in memory only; the default keeps none.
    struct WrittenFile {
        uint64_t size = 0;
        uint64_t lastWrite = 0;  // FILETIME as 64 bits
        uint8_t sha256[32] = {};
    };
    virtual void NoteWritten(const std::u16string& path, const WrittenFile& file) { (void)path, (void)file; }
    virtual void ForgetWritten(const std::u16string& path) { (void)path; }
    // The note of `path`; false when there is none.
    virtual bool FindWritten(const std::u16string& path, WrittenFile& file) const {
        (void)path, (void)file;
        return false;
    }
};

// The journal as one save sees it: the first touches the save takes are
// given back (Untouch) unless its records reach the journal, so that a save
// that failed (a refused append, a failure while it read the item) leaves
// its items to be saved at their next change. Write ends the save.
class TouchScope : public ChangeJournal {
public:
    explicit TouchScope(ChangeJournal& journal) : journal_(journal) {}
    ~TouchScope() override {
        if (!written_)
            for (const std::u16string& key : taken_) journal_.Untouch(key);
    }
    TouchScope(const TouchScope&) = delete;
    TouchScope& operator=(const TouchScope&) = delete;

    ResultCode Append(const UndoRecord& record) override { return Written(journal_.Append(record)); }
    ResultCode AppendAll(const std::vector<UndoRecord>& records) override {
        return Written(journal_.AppendAll(records));
    }
    bool FirstTouch(const std::u16string& key) override {
        if (!journal_.FirstTouch(key)) return false;
        taken_.push_back(key);
        return true;
    }
    bool Touched(const std::u16string& key) const override { return journal_.Touched(key); }
    void Untouch(const std::u16string& key) override { journal_.Untouch(key); }
    ResultCode BackupPathFor(const std::u16string& path, std::u16string& backup) override {
        return journal_.BackupPathFor(path, backup);
    }
    // The save's records in one write (none: nothing to write, which keeps
    // what the save touched).
    ResultCode Write(const std::vector<UndoRecord>& records) {
        if (records.empty()) return Written(RESULT_OK);
        return records.size() == 1 ? Append(records[0]) : AppendAll(records);
    }

private:
    ResultCode Written(ResultCode rc) {
        written_ = rc == RESULT_OK;
        return rc;
    }
    ChangeJournal& journal_;
    std::vector<std::u16string> taken_;
    bool written_ = false;
};

// Where an undo writes what an administrator needs to know of it (a
// scheduled task that could not be restored, and why): the run's log, to
// which the transaction points it. Null: nowhere.
using UndoLogFunction = void (*)(const std::u16string& line);
void SetUndoLog(UndoLogFunction log);
void WriteUndoLog(const std::u16string& line);

// The journal of the running transaction, or null when none is open. Set by
// the transaction when it opens and cleared when it ends; read by the
// worker thread that runs the list.
ChangeJournal* ActiveChangeJournal();
void SetActiveChangeJournal(ChangeJournal* journal);

// Puts back one change (the records of a run are applied from the last to
// the first): the undo of the record's kind, each from the area that
// saved it. 0 when the item is as it was before the run, also when there
// was nothing to do (the change never happened, or was undone already);
// otherwise the failure, which the rollback logs before it goes on with the
// next record. ERR_BAD_DATA for a kind no area knows.
ResultCode UndoChange(const UndoRecord& record);

// The areas' undos, each for its kinds of record.
ResultCode UndoFileChange(const UndoRecord& record);         // files, directories, restart list
ResultCode UndoRegistryChange(const UndoRecord& record);     // values and keys
ResultCode UndoCertificateChange(const UndoRecord& record);  // certificate stores
ResultCode UndoZoneMapping(const UndoRecord& record);        // trusted sites
ResultCode UndoTaskChange(const UndoRecord& record);         // scheduled tasks
ResultCode UndoServerRegistration(const UndoRecord& record);  // COM servers

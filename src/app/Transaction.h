#pragma once
// Transaction: the run's write-ahead journal on disk. A run of a main list
// opens one; every change of the machine first saves what undoes it here
// (written and flushed before the change is made); the run then either
// commits (the journal goes) or rolls back (the records are applied from
// the last to the first). A process that dies with a transaction open
// leaves the journal and a pointer to it in the registry, and the next
// start of the product rolls the interrupted run back
// (RecoverInterruptedRun) before it does anything else.
//
// The journal is "<temp>ZerpaneV2Journal_%08X\journal" (sysutil/
// JournalFormat.h), made as every temporary item is (a fresh random name,
// fail-if-exists, protected when elevated). The pointer is the registry
// value named after the product code under TRANSACTION_POINTER_KEY, in
// HKEY_LOCAL_MACHINE for a per-machine run and HKEY_CURRENT_USER for a
// per-user one, always in the 32-bit view, so that 32- and 64-bit processes
// find the same one.
//
// A transaction is used from one thread at a time.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "appcore/InstallScope.h"
#include "appcore/Lock.h"
#include "sysutil/ChangeJournal.h"
#include "sysutil/Handles.h"

// Where the pointers to open journals live (32-bit view).
constexpr char16_t TRANSACTION_POINTER_KEY[] = u"SOFTWARE\\ZerpaneV2\\Transactions";

// Puts back one change; UndoChange, or a test's own.
using UndoFunction = ResultCode (*)(const UndoRecord& record);

class Transaction : public ChangeJournal {
public:
    // Opens the transaction of a run of `productCode`: makes the journal,
    // writes its header, writes the pointer (raw registry calls: the
    // pointer is never journaled itself) and makes the transaction the
    // active journal. Returns 0 with `out` set; ERR_INVALID_PARAMETER for an
    // empty product code; ERR_FAILED (after a log line) when a pointer of
    // the product is there already (an interrupted run that must be
    // recovered first); otherwise the system's error of the failing step,
    // with nothing left behind.
    // The pointer goes where the run's scope keeps its state: under
    // HKEY_LOCAL_MACHINE for a per-machine run, HKEY_CURRENT_USER for a
    // per-user one.
    static ResultCode Open(const std::u16string& productCode, InstallScope scope, std::unique_ptr<Transaction>& out);
    // Open in the scope the process's rights suggest: the machine's when
    // elevated, the user's otherwise.
    static ResultCode Open(const std::u16string& productCode, std::unique_ptr<Transaction>& out);

    // A transaction neither committed nor rolled back stops being the
    // active journal and leaves journal and pointer for the recovery, as a
    // process that was killed would.
    ~Transaction() override;

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Writes the records in one write and flushes them. On any failure
    // none of them counts as written (the file is cut back where it can
    // be) and the error is returned: the caller must not make the change.
    // ERR_FAILED once the transaction has ended.
    ResultCode Append(const UndoRecord& record) override;
    ResultCode AppendAll(const std::vector<UndoRecord>& records) override;

    bool FirstTouch(const std::u16string& key) override;
    bool Touched(const std::u16string& key) const override;
    void Untouch(const std::u16string& key) override;
    void NoteWritten(const std::u16string& path, const WrittenFile& file) override;
    void ForgetWritten(const std::u16string& path) override;
    bool FindWritten(const std::u16string& path, WrittenFile& file) const override;

    // A fresh name in a backup directory of the run on the volume of
    // `path`: "<journal dir>Backup\" on the journal's volume; elsewhere a
    // protected "<volume root>ZerpaneV2Backup_%08X\", or, where the root
    // refuses it, one in the parent directory of `path`. Each directory is
    // made on first use; one outside the journal directory is listed in
    // the journal's backup list before its path is handed out, so that
    // the end of the run (or its recovery) removes it. 0 or the error of
    // the failing step; ERR_FAILED once the transaction has ended.
    ResultCode BackupPathFor(const std::u16string& path, std::u16string& backup) override;

    // The records written so far, in their order (the install record is
    // built from them).
    const std::vector<UndoRecord>& Records() const { return records_; }
    // "<dir>ZerpaneV2Journal_XXXXXXXX\" and its "journal" file.
    const std::u16string& Directory() const { return directory_; }
    std::u16string JournalPath() const;

    // Ends the run by undoing it: stops being the active journal, applies
    // the records from the last to the first through `undo`, calling
    // `progress` (may be empty) after each, logs each undo that fails and
    // the total, then removes the pointer, the backups and the journal
    // (when the pointer cannot be removed, the files stay and the next
    // start applies them again, which every undo allows). 0 when every
    // undo answered 0, else the first failure (or the pointer's error);
    // ERR_FAILED once ended.
    ResultCode Rollback(const std::function<void(uint32_t done, uint32_t total)>& progress,
                        UndoFunction undo = UndoChange);

    // Ends the run by keeping it: stops being the active journal, removes
    // the pointer, then the backups and the journal, and logs the total.
    // When the pointer cannot be removed the journal is emptied first, so
    // that the next start finds no journal of this product and only drops
    // the pointer. 0; the error of removing the pointer when the journal
    // could not be emptied either (everything is then left as it was, and
    // the next start rolls the run back); ERR_FAILED once ended.
    ResultCode Commit();

private:
    Transaction() = default;
    ResultCode Write(const std::vector<UndoRecord>& records);
    ResultCode ListBackupDirectory(const std::u16string& directory);
    ResultCode BackupDirectoryFor(const std::u16string& path, std::u16string& directory);
    void Deactivate();
    void CloseFiles();

    std::u16string productCode_;
    HKEY pointerRoot_ = nullptr;
    std::u16string directory_;
    std::u16string volume_;  // the journal's volume root, e.g. "C:\"
    UniqueHandle journal_;
    UniqueHandle backupList_;
    uint64_t written_ = 0;      // bytes of the journal file that count
    uint64_t backupListBytes_ = 0;
    bool ended_ = false;
    std::vector<UndoRecord> records_;
    std::set<std::u16string> touched_;
    // Notes of the run's writes, by WrittenKey of the path; written from
    // the digests' thread (sysutil/WriteDigests.h).
    std::map<std::u16string, WrittenFile> writtenFiles_;
    mutable Lock writtenLock_;
    // Backup directory of each volume (its root folded to upper case).
    std::map<std::u16string, std::u16string> backupDirectories_;
    uint32_t backupCount_ = 0;
};

// Rolls back a run of `productCode` that ended without commit or rollback
// (the process was killed, the machine lost power): finds the pointer
// (HKEY_CURRENT_USER, and HKEY_LOCAL_MACHINE when elevated), checks that it
// names a journal directory whose header has this product code (else the
// pointer alone is removed and nothing is undone), applies the whole
// records from the last to the first through `undo`, then removes the
// pointer, the backups and the journal. `undone` receives the number of
// records whose undo answered 0. Returns 0 when nothing was there or every
// undo answered 0; the first failing undo otherwise (everything is removed
// all the same); the system's error when the journal is there but cannot
// be read (journal and pointer are then kept).
ResultCode RecoverInterruptedRun(const std::u16string& productCode, uint32_t& undone, UndoFunction undo = UndoChange);

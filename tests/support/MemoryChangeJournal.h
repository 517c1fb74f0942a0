#pragma once
// A journal that keeps its records in memory, for the tests of the
// operations that save what undoes them: run the change with it active,
// then apply its records from the last to the first (UndoAll) and compare
// the machine with its state before.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "sysutil/ChangeJournal.h"
#include "sysutil/WriteDigests.h"

class MemoryChangeJournal : public ChangeJournal {
public:
    // Backups go to "<backupDir>backup<N>"; `backupDir` ends in a backslash
    // and lies on the volume of what the test changes.
    explicit MemoryChangeJournal(std::u16string backupDir) : backupDir_(std::move(backupDir)) {
        SetActiveChangeJournal(this);
    }
    ~MemoryChangeJournal() override {
        if (ActiveChangeJournal() == this) SetActiveChangeJournal(nullptr);
        // The digests' thread may still hold notes for this journal.
        DrainWriteDigests();
    }

    ResultCode Append(const UndoRecord& record) override {
        if (failAppend != RESULT_OK) return failAppend;
        records.push_back(record);
        return RESULT_OK;
    }
    ResultCode AppendAll(const std::vector<UndoRecord>& all) override {
        if (failAppend != RESULT_OK) return failAppend;
        records.insert(records.end(), all.begin(), all.end());
        return RESULT_OK;
    }
    // Applies the records from the last to the first, as a rollback does;
    // the first failure, after trying every record.
    ResultCode UndoAll() {
        ResultCode first = RESULT_OK;
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            const ResultCode rc = UndoChange(*it);
            if (rc != RESULT_OK && first == RESULT_OK) first = rc;
        }
        return first;
    }
    bool FirstTouch(const std::u16string& key) override { return touched_.insert(key).second; }
    bool Touched(const std::u16string& key) const override { return touched_.count(key) != 0; }
    void Untouch(const std::u16string& key) override { touched_.erase(key); }
    ResultCode BackupPathFor(const std::u16string&, std::u16string& backup) override {
        char number[16];
        std::snprintf(number, sizeof number, "%u", ++backups_);
        backup = backupDir_ + u"backup";
        for (const char* c = number; *c; ++c) backup.push_back(static_cast<char16_t>(*c));
        return RESULT_OK;
    }

    // Stops being the active journal (the changes after this save nothing).
    void Deactivate() {
        if (ActiveChangeJournal() == this) SetActiveChangeJournal(nullptr);
    }

    std::vector<UndoRecord> records;
    // Not 0: Append fails with it (the change must then not be made).
    ResultCode failAppend = RESULT_OK;

private:
    std::u16string backupDir_;
    std::set<std::u16string> touched_;
    unsigned backups_ = 0;
};

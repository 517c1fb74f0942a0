#pragma once
// The run's journal on disk, apart from the system calls: the names of its
// directories, the header of the journal file, the list of backup
// directories beside it, and how a pointer found in the registry is judged
// before anything it names is read or removed.
//
// A journal lives in a directory of its own, "<temp>ZerpaneV2Journal_%08X\",
// holding "journal" (the header, then the records of sysutil/UndoRecord.h
// one after the other), "backups" (the backup directories the run made on
// other volumes) and "Backup\" (the backups on the journal's own volume).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sysutil/UndoRecord.h"

// Names of the items in the journal directory.
constexpr char16_t JOURNAL_FILE_NAME[] = u"journal";
constexpr char16_t JOURNAL_BACKUP_LIST_NAME[] = u"backups";
constexpr char16_t JOURNAL_BACKUP_DIRECTORY_NAME[] = u"Backup";

// The format this engine writes; a journal of another format is not read.
constexpr uint32_t JOURNAL_FORMAT_VERSION = 1;

// "<dir>ZerpaneV2Journal_%08X\" and "<dir>ZerpaneV2Backup_%08X\" (`dir`
// ends in a backslash), the hexadecimal digits in upper case.
std::u16string JournalDirectoryName(const std::u16string& dir, uint32_t number);
std::u16string BackupDirectoryName(const std::u16string& dir, uint32_t number);

// Whether `name` (a bare name, no backslash) is "ZerpaneV2Journal_" or
// "ZerpaneV2Backup_" followed by exactly eight hexadecimal digits, without
// regard to case.
bool IsJournalDirectoryName(const std::u16string& name);
bool IsBackupDirectoryName(const std::u16string& name);

// Judges the path a registry pointer holds. True when it is an absolute
// path ("X:\..." or "\\server\...") of the form
// "<parent>\ZerpaneV2Journal_XXXXXXXX\journal" with no "." or ".."
// component, no '/' and no empty component; `directory` then receives
// "<parent>\ZerpaneV2Journal_XXXXXXXX\" (with its backslash).
bool ParseJournalPointer(const std::u16string& path, std::u16string& directory);

// Whether a directory listed in a journal's backup list may be removed with
// the journal: an absolute path whose last component (before the trailing
// backslash) follows the backup directories' rule, with no "." or ".."
// component.
bool IsBackupDirectoryPath(const std::u16string& path);

// The header of the journal file: the magic "ZV2J", the format version, the
// product code (counted UTF-16) and a CRC-32 of all of it.
void EncodeJournalHeader(const std::u16string& productCode, std::vector<uint8_t>& out);

// Reads the header at the start of `bytes`. Returns its length, or 0 when
// no whole, intact header of this format lies there (`productCode` is then
// left alone).
size_t DecodeJournalHeader(const uint8_t* bytes, size_t size, std::u16string& productCode);

// The records that follow the header at `offset`, up to the first torn or
// damaged one (a power loss during the last write): the journal ends there.
std::vector<UndoRecord> DecodeJournalRecords(const uint8_t* bytes, size_t size, size_t offset);

// One entry of the backup list: a counted, checked path.
void EncodeBackupListEntry(const std::u16string& directory, std::vector<uint8_t>& out);

// The entries of a backup list, up to the first torn or damaged one.
std::vector<std::u16string> DecodeBackupList(const uint8_t* bytes, size_t size);

// The name of a record's kind for the log, such as "UNDO_FILE_CREATED";
// "UNDO_KIND_<number>" for a kind no area knows.
std::u16string UndoKindName(uint16_t kind);

#pragma once
// RegistryUndo: what the registry operations save before they change a
// value or a key while a run's transaction is open, and how the journal's
// registry records are put back (UndoRegistryChange, ChangeJournal.h).
//
// Every saver does nothing and returns 0 when no journal is active, and
// for a null root (the change then fails by itself with the invalid-handle
// error). An item saves its state once per run: later changes of the same
// item are undone by the first record, which is applied after theirs would
// be. A saver's failure is the failure of the change, which must then not
// be made: the error of reading the registry as it is, the journal's
// failure, ERR_INVALID_PARAMETER for a root other than the five predefined
// keys.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "sysutil/ChangeJournal.h"

// Before `valueName` under `subKey` is written (UNDO_CHANGE_WRITE) or
// deleted (UNDO_CHANGE_REMOVE) in the view of key64: an UNDO_REGISTRY_VALUE
// record with the value as it is (existed 1 with its type and bytes of any
// size, or existed 0). Before a write into a path that does not fully
// exist, first an UNDO_REGISTRY_KEY_CREATED record for the outermost
// missing key (whose undo deletes that key's tree); ERR_FAILED for a path
// that begins with "\" (the write refuses it). Before a deletion from a key
// that does not exist nothing is saved (nothing can be deleted).
// ERROR_FILE_TOO_LARGE for a value beyond 48 MiB.
ResultCode SaveRegistryValueBeforeChange(HKEY root, const std::u16string& subKey,
                                         const std::u16string& valueName, int32_t key64,
                                         enum UndoChange change);

// Before the keys of `subKey` are created (a key line of a registry
// script): UNDO_REGISTRY_KEY_CREATED for the outermost missing key, nothing
// when the whole path exists.
ResultCode SaveRegistryKeyBeforeCreate(HKEY root, const std::u16string& subKey, int32_t key64);

// Before `subKey` is deleted with everything below it: the whole tree
// (values with their types and bytes, sub-keys with theirs) in an
// UNDO_REGISTRY_KEY_SAVED record. Nothing when the key does not exist or
// `subKey` is empty (the root is never deleted). ERROR_FILE_TOO_LARGE when
// the tree's image would pass 48 MiB (one record of the journal holds it).
ResultCode SaveRegistryTreeBeforeDelete(HKEY root, const std::u16string& subKey, int32_t key64);

// Before the registry editor imports the script at `path` into the view of
// key64: every key and value the script names, saved as above (key lines
// as created keys, "[-key]" lines as deleted trees, values as written or
// deleted ones), all in one append. A file that does not exist saves
// nothing (the editor imports nothing). Otherwise the error of reading the
// file, ERROR_FILE_TOO_LARGE beyond 64 MiB, ERR_BAD_DATA when its text
// cannot be decoded.
ResultCode SaveRegFileBeforeImport(const char16_t* path, int32_t key64);

#pragma once
// UndoRecord: what puts one change of a run back, written to the run's
// journal (and flushed) before the change is made. A run is undone by
// applying its records from the last to the first; every undo must be
// harmless when the change it guards never happened (the process may have
// died between the record and the change) and when it is applied twice (a
// rollback may itself be interrupted and run again at the next start).
//
// The record is generic: a kind, what the run is about to do to the item
// (write or remove), numbers, texts and one block of bytes whose meaning
// each kind fixes (see the table below). The encoding is portable and
// checked, so that a record torn by a power loss is recognised and the
// journal read up to the last whole record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum UndoKind : uint16_t {
    // texts[0] path of a file that did not exist. Undo: delete it.
    UNDO_FILE_CREATED = 1,
    // texts[0] path of an existing file, texts[1] its backup (a hard link
    // or a copy on the same volume, made before the change); numbers[0]
    // attributes, numbers[1] creation time, numbers[2] last-write time
    // (FILETIME as 64 bits). Undo: the backup goes back over the path, with
    // the attributes and times.
    UNDO_FILE_SAVED = 2,
    // texts[0] path of a directory that did not exist. Undo: delete it with
    // everything in it (whatever is inside, the run put there).
    UNDO_DIRECTORY_CREATED = 3,
    // texts[0] path of an existing directory about to be removed,
    // numbers[0] its attributes. Undo: make it again with its attributes
    // (its files come back through their own records).
    UNDO_DIRECTORY_SAVED = 4,
    // texts[0] source, texts[1] target (empty: a deletion) of an operation
    // the run added to the system's list for the next restart. Undo: take
    // the pair off the list again; a source the run made (a "_New_" file) is
    // deleted.
    UNDO_RESTART_OPERATION = 5,
    // numbers[0] root (UndoRegistryRoot), numbers[1] view (1: 64-bit, 0:
    // 32-bit), numbers[2] 1 when the value existed, numbers[3] its type;
    // texts[0] sub-key, texts[1] value name; data its bytes. Undo: the
    // previous value back, or the value deleted when there was none.
    UNDO_REGISTRY_VALUE = 6,
    // numbers[0] root, numbers[1] view; texts[0] the outermost key of a path
    // that the run is about to create. Undo: delete that key's tree.
    UNDO_REGISTRY_KEY_CREATED = 7,
    // numbers[0] root, numbers[1] view; texts[0] a key about to be deleted
    // with its sub-keys; data its whole tree (RegistryTreeImage). Undo:
    // the tree made again as it was.
    UNDO_REGISTRY_KEY_SAVED = 8,
    // numbers[0] store location flags; texts[0] store name; data the
    // certificate's SHA-1 hash. Undo: delete it from the store.
    UNDO_CERTIFICATE_ADDED = 9,
    // numbers[0] store location flags; texts[0] store name; data the
    // certificate serialised with its properties. Undo: add it back.
    UNDO_CERTIFICATE_SAVED = 10,
    // texts[0] the site's pattern; numbers[0] 1 when it had a mapping,
    // numbers[1] the zone it was mapped to. Undo: the mapping as it was.
    UNDO_ZONE_MAPPING = 11,
    // texts[0] task name of a task that did not exist. Undo: delete it.
    UNDO_TASK_CREATED = 12,
    // texts[0] task name of an existing task about to be replaced or
    // deleted, texts[1] a saved copy of its definition (empty: none could be
    // made). Undo: put the definition back where the Task Scheduler
    // allows; otherwise a log line says it could not.
    UNDO_TASK_SAVED = 13,
    // texts[0] path of a COM server whose registration the run is about
    // to change; numbers[0] 1 for the native 64-bit registration program;
    // numbers[1] 1 when the undo registers the file (it was registered
    // before: the run unregisters it, or replaces a registered file), 0
    // when it unregisters it (the run registers it). Undo: the registration
    // program run on the file when it is there.
    UNDO_SERVER_REGISTRATION = 14,
    // texts[0] path of an existing directory about to be removed whole,
    // texts[1] where it is moved instead (in one rename, on its volume).
    // Undo: the directory moved back when it is there.
    UNDO_DIRECTORY_MOVED = 15,
};

// What the run is about to do to the item a record saves. The install
// record counts what was written and not removed again.
enum UndoChange : uint16_t {
    UNDO_CHANGE_WRITE = 0,
    UNDO_CHANGE_REMOVE = 1,
};

// Registry roots as stored in records (HKEY values differ between 32- and
// 64-bit builds, the journal does not).
enum UndoRegistryRoot : uint32_t {
    UNDO_ROOT_CLASSES_ROOT = 0,
    UNDO_ROOT_CURRENT_USER = 1,
    UNDO_ROOT_LOCAL_MACHINE = 2,
    UNDO_ROOT_USERS = 3,
    UNDO_ROOT_CURRENT_CONFIG = 4,
};

struct UndoRecord {
    uint16_t kind = 0;
    uint16_t change = UNDO_CHANGE_WRITE;
    std::vector<uint64_t> numbers;
    std::vector<std::u16string> texts;
    std::vector<uint8_t> data;

    uint64_t Number(size_t index) const { return index < numbers.size() ? numbers[index] : 0; }
    const std::u16string& Text(size_t index) const;
};

// Appends the record's encoding to `out`: its length, a CRC-32 of the
// bytes that follow, then kind, change, the counted numbers, texts and data.
void EncodeUndoRecord(const UndoRecord& record, std::vector<uint8_t>& out);

// Reads the record at `offset` of `size` bytes. Returns the bytes it took,
// or 0 when what lies there is no whole, intact record (a torn tail, a
// wrong check value, counts beyond the bytes): the journal ends there.
size_t DecodeUndoRecord(const uint8_t* bytes, size_t size, size_t offset, UndoRecord& record);

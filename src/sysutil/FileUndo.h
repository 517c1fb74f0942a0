#pragma once
// Saving what undoes a change of a file, a directory or the restart list
// through the run's journal (sysutil/ChangeJournal.h), before the change.
// Every saver does nothing and answers 0 when no journal is active or the
// item was saved before in this run (only its state from before the run
// counts). When a saver fails, its caller must not make the change and
// answers the saver's failure. Paths may be given in the extended form
// ("\\?\"); records hold them without it.
#include <string>
#include <vector>

#include "ResultCode.h"
#include "sysutil/UndoRecord.h"

// Before `path` is written or removed: an existing file is kept as a
// backup at the journal's BackupPathFor (a hard link; a copy where no link
// can be made, or when `changedInPlace`: the change writes into the file
// itself, so that a link would change with it), and UNDO_FILE_SAVED names
// it with the file's attributes and times; a missing file gives
// UNDO_FILE_CREATED, after the record of the outermost of its missing
// directories. A directory at `path` saves nothing (the change refuses it).
// 0, or the error of the backup or of the journal (the backup then goes).
ResultCode SaveFileBeforeChange(const std::u16string& path, enum UndoChange change, bool changedInPlace = false);

// SaveFileBeforeChange for many targets, written with one flush (what an
// operation that writes many files saves before the first of them).
ResultCode SaveFilesBeforeChange(const std::vector<std::u16string>& paths);

// Before the directories along `dir` (a directory path, with or without its
// trailing backslash) are created: UNDO_DIRECTORY_CREATED for the outermost
// of them that does not exist yet, whose undo deletes the tree. Nothing when
// all exist. 0 or the journal's error.
ResultCode SaveDirectoryBeforeCreate(const std::u16string& dir);

// Before the directory `dir` is deleted with everything in it:
// UNDO_DIRECTORY_SAVED for it and each subdirectory (parents first) and
// UNDO_FILE_SAVED with a backup for every file, in one write. Links inside
// (junctions, directory symbolic links) are removed as links and saved as
// nothing. 0 for a missing path; otherwise the error of a backup or of the
// journal (the backups made then go).
ResultCode SaveTreeBeforeRemove(const std::u16string& dir);

// Removes the directory `dir` with everything in it by moving it whole to a
// backup path of the run on its volume (one rename: what a removal of a
// large tree costs is paid once, by the commit), after saving
// UNDO_DIRECTORY_MOVED. `moved` tells whether it went; when it could not
// be moved (no journal, a file in it held open, a link, no directory) it is
// false and the caller removes the tree its own way. 0, or the journal's
// failure (nothing moved).
ResultCode MoveTreeAside(const std::u16string& dir, bool& moved);

// Before `source` is recorded to be moved to `target` (empty: deleted) at
// the next restart: UNDO_RESTART_OPERATION. 0 or the journal's error.
ResultCode NoteRestartOperation(const std::u16string& source, const std::u16string& target);

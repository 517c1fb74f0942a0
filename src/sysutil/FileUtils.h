#pragma once
// Putting files in place and taking them away on a live system, where a
// target may be read-only, newer than the file that replaces it, or in use
// by a running process. Paths are UTF-16. Every function returns 0,
// ERR_INVALID_PARAMETER or ERR_BAD_DATA for bad arguments or data, and
// otherwise the system's error of the call that failed.
//
// While a run's transaction is open, each function saves what undoes its
// change before making it (sysutil/FileUndo.h: the target file, the tree
// to be deleted, the operation added for the next restart); when saving
// fails, the change is not made and the saver's failure is the result.
//
// What the functions leave behind are operations pending for the next
// restart (deferred deletions and moves, carried out in the order they were
// recorded) and, until then, files parked under names starting with "_@".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ResultCode.h"
#include "sysutil/FileVersion.h"

// Copies `source` over `target`. With `compareVersions`, a target whose
// version is higher than the source's stays as it is (result 0); a file
// without a readable version is replaced without comparison. A read-only
// target is replaced; a running ".exe" target is ended first.
// An existing target is never given up before its replacement exists: the
// source is first copied next to it as "<target>_New_<8 random hex
// digits>" (a name made for it, never one that exists), and only then
// swapped in. A target that is held open is tried again a few times,
// briefly, before anything is left to the next restart. One that can be
// renamed but not replaced goes to "<target>_Discard_<8 random hex
// digits>" (deleted at the next restart) and the new file takes its name at
// once; should the new file then not get in, the old one goes back, and
// should that fail too, a copy of the old one holds the name and the new
// one is recorded to replace it at the next restart (result 0). One that
// cannot even be renamed keeps its place, and the new file is recorded to
// replace it at the next restart. A swap that fails outright leaves the old
// file as it was, attributes included, and its error is the result; so
// does a copy that fails. Returns ERROR_FILE_NOT_FOUND for a missing
// source, ERR_INVALID_PARAMETER for an empty path or a directory.
ResultCode CopyFileReplacing(const char16_t* source, const char16_t* target, bool compareVersions);

// CopyFileReplacing with the new file's `size` bytes at `bytes` as the
// source (an entry of the installer's package, written to its target
// without a copy on disk in between): the same version comparison (the
// version read from the bytes as from a file), the same handling of a target
// in use and the same results. ERR_INVALID_PARAMETER for an empty target or
// a target that is a directory.
ResultCode WriteBytesReplacing(const uint8_t* bytes, size_t size, const char16_t* target,
                               bool compareVersions);

// The new file's bytes when they do not lie in memory as one block (an
// entry of a compressed package): handed over in order, piece by piece.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    // Calls `piece` for each piece in order; false when the bytes cannot be
    // had or `piece` says stop.
    virtual bool Pieces(const std::function<bool(const uint8_t*, size_t)>& piece) const = 0;
};

// WriteBytesReplacing with the bytes from `source`. With `compareVersions`
// and a target in place, the new file is first made complete next to the
// target and its version read from there (the bytes are never held whole
// in memory); an older one is deleted again and the target stays. A source
// that fails gives ERROR_READ_FAULT, and no partial file is left.
ResultCode WritePiecesReplacing(const PieceSource& source, const char16_t* target, bool compareVersions);

// Deletes a file. A file held open by another program is tried again a
// few times, briefly (see kSharingTries). A file that still cannot be deleted is moved aside to a parking
// file "_@%08X.tmp" (created as every temporary item is, see
// sysutil/TemporaryItems; in the Windows TEMP directory when it lies on the
// Windows drive, else in its drive's root), or moved there at the next
// restart, and the parking file is deleted at the next restart. Returns 0 for
// a missing file, ERR_INVALID_PARAMETER for a path shorter than 4 characters
// or a directory.
ResultCode DeleteFileOrDefer(const char16_t* path);

// Deletes a directory with everything in it. Entries that cannot be removed
// are left to DeleteFileOrDefer or to the next restart and do not stop the
// walk; only the directory itself (or its listing) decides the result. A
// missing path gives 0.
ResultCode DeleteDirectoryTree(const char16_t* path);

// Copies the files and subdirectories of `source` into `target` (created as
// needed), replacing files without version comparison. The first failure
// stops the walk. Returns ERROR_FILE_NOT_FOUND for a missing source,
// ERR_INVALID_PARAMETER for an empty path or a source that is no directory.
ResultCode CopyDirectoryTree(const char16_t* source, const char16_t* target);

// Reads the version from the FileVersion text of the file's first
// translation (English/Unicode when it has none). Returns ERR_BAD_DATA when
// the text is no four-part version; `version` is changed only on success.
ResultCode ReadFileVersion(const char16_t* path, FileVersion& version);

// ReadFileVersion for an executable image held in memory (`size` bytes at
// `image`): the same texts of the same version resource. ERR_BAD_DATA when
// the bytes are no executable with a version resource.
ResultCode ReadImageVersion(const uint8_t* image, size_t size, FileVersion& version);

// Registers (or unregisters) a COM server: an ".exe" runs itself with
// " /regserver" (" /unregserver"), anything else goes through regsvr32 /s
// (the 32-bit one under WOW64 unless `native64`, which a caller asks for
// only with file-system redirection switched off). Waits at most 5 seconds;
// the exit code is not examined. Returns ERR_INVALID_PARAMETER for an empty
// path or the error of starting the program.
ResultCode RegisterServer(const char16_t* path, bool native64, bool reg);

// Saves in the running transaction's journal (none: nothing) what puts a
// server's registration back before RegisterServer changes it:
// `registeredBefore` when the file at `path` was registered before the
// change (the undo registers it again, after its file came back), else the
// undo unregisters it (before its file goes). 0 or the journal's failure,
// which must stop the change.
ResultCode SaveServerRegistration(const char16_t* path, bool native64, bool registeredBefore);

// The command line RegisterServer starts.
std::u16string RegisterServerCommandLine(const char16_t* path, bool native64, bool reg);

// How often an operation that meets a file held open by another program (a
// virus scanner or an indexer looking at a fresh file) is tried, and how
// long apart, before the file is left to the next restart.
constexpr int kSharingTries = 3;
constexpr uint32_t kSharingRetryMilliseconds = 200;

// Steps of the functions above that tests put their own in place of: the
// copy of one file (so that a copy can be made to fail), the wait between
// two tries (so that a file can be released within it), the renames that
// put a new file in place (so that a swap can be made to fail half-way) and
// the test of a tree's entry for a link (so that a directory can stand in
// for a link where the system makes none).
struct FileSteps {
    // Copies `source` to `target`, replacing a file of that name unless
    // `failIfExists`. 0 or the system's error; on failure no partial target
    // is left.
    ResultCode (*copyFile)(const char16_t* source, const char16_t* target, bool failIfExists);
    // Waits before the next try of an operation that met a sharing violation.
    void (*waitBeforeRetry)(uint32_t milliseconds);
    // Renames `from` to `to` at once (MoveFileEx with `flags`; never the
    // operations recorded for the next restart). 0 or the system's error.
    ResultCode (*moveFile)(const char16_t* from, const char16_t* to, uint32_t flags);
    // True when the entry `path` of a tree that DeleteDirectoryTree
    // removes is a link (a junction or a directory symbolic link), which is
    // removed as itself and never walked into; `attributes` as the listing
    // of its directory gave them. The system's step: a reparse point.
    bool (*isLink)(const char16_t* path, uint32_t attributes);
};

// Puts `steps` in place (a null member: the system's own step) and answers
// the steps used before. Not for use while a file operation runs.
FileSteps SetFileSteps(const FileSteps& steps);

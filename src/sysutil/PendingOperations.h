#pragma once
// The file operations that the system carries out at the next restart, as
// it records them in the registry value "PendingFileRenameOperations"
// (REG_MULTI_SZ): pairs of source and target, "\??\"-prefixed NT paths; an
// empty target deletes the source, a target starting with "!" replaces an
// existing file. Read so that the log can name every file a run leaves to
// the next restart.
#include <cstddef>
#include <string>
#include <vector>

struct PendingOperation {
    std::u16string source;
    std::u16string target;  // empty: the source is deleted
};

// The pairs of a REG_MULTI_SZ value of `chars` UTF-16 units (terminators
// included or not). A source without its target counts as a deletion.
std::vector<PendingOperation> ParsePendingOperations(const char16_t* data, size_t chars);

// The operations recorded after the first `before` ones: the system only
// ever appends to the value while the run goes on.
std::vector<PendingOperation> OperationsAfter(const std::vector<PendingOperation>& all,
                                              size_t before);

// "delete C:\dir\file" or "move C:\dir\a to C:\dir\b" for the log, the
// "\??\" prefix and the "!" mark taken off.
std::u16string DescribePendingOperation(const PendingOperation& operation);

// The same path as the system and the callers of MoveFileEx spell it: the
// "!" mark, the "\??\" or "\\?\" prefix taken off ("UNC\" back to "\\"),
// so that a recorded operation can be matched with the paths a run passed.
std::u16string PlainPendingPath(const std::u16string& path);

// Takes the last operation that moves `source` to `target` (empty: deletes
// `source`) off `operations`; paths compared as PlainPendingPath gives them,
// ignoring case. False when there is none (the list stays as it was).
bool RemovePendingOperation(std::vector<PendingOperation>& operations, const std::u16string& source,
                            const std::u16string& target);

// The REG_MULTI_SZ value for `operations` (source and target of each, the
// closing empty string included); empty when there are none.
std::u16string EncodePendingOperations(const std::vector<PendingOperation>& operations);

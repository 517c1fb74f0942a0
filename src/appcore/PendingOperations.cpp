/*
 * Turns a NUL-separated list of paths, read in source-then-target pairs, into operations, and
 * renders each one as log text. An operation with an empty target is a delete. OperationsAfter
 * cuts a parsed list after a count taken earlier, to keep only the operations added since then.
 */
#include "appcore/PendingOperations.h"

namespace {

std::u16string Plain(std::u16string path) {
    if (!path.empty() && path[0] == u'!') path.erase(0, 1);
    if (path.compare(0, 4, u"\\??\\") == 0) path.erase(0, 4);
    return path;
}

}  // namespace

std::vector<PendingOperation> ParsePendingOperations(const char16_t* data, size_t chars) {
    std::vector<std::u16string> strings;
    std::u16string current;
    bool open = false;
    // A null pointer yields no strings and so no operations.
    for (size_t i = 0; data && i < chars; ++i) {
        if (data[i] == 0) {
            strings.push_back(current);
            current.clear();
            open = false;
        } else {
            current.push_back(data[i]);
            open = true;
        }
    }
    // Data without a final NUL still yields its last string.
    if (open) strings.push_back(current);
    // The value ends with an empty string (the double terminator); a
    // trailing empty source is that end, not an operation.
    while (!strings.empty() && strings.size() % 2 == 1 && strings.back().empty()) strings.pop_back();

    std::vector<PendingOperation> operations;
    // With an odd count, the last source gets an empty target and reads as a delete. Pairs whose
    // source and target are both empty are dropped.
    for (size_t i = 0; i < strings.size(); i += 2) {
        PendingOperation operation;
        operation.source = strings[i];
        if (i + 1 < strings.size()) operation.target = strings[i + 1];
        if (operation.source.empty() && operation.target.empty()) continue;
        operations.push_back(operation);
    }
    return operations;
}

std::vector<PendingOperation> OperationsAfter(const std::vector<PendingOperation>& all,
                                              size_t before) {
    // `before` is the number of operations already known; a count at or past the end gives an
    // empty list.
    if (before >= all.size()) return {};
    return std::vector<PendingOperation>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

std::u16string DescribePendingOperation(const PendingOperation& operation) {
    // An empty target is shown as a delete of the source; otherwise as a move.
    if (operation.target.empty()) return u"delete " + Plain(operation.source);
    return u"move " + Plain(operation.source) + u" to " + Plain(operation.target);
}

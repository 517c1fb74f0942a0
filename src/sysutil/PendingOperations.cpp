/*
 * Reads, edits and rewrites the restart list of file operations stored as a multi-string of UTF-16
 * units. ParsePendingOperations splits the raw units into source/target pairs. OperationsAfter
 * keeps only the pairs past a count taken earlier, RemovePendingOperation drops one matching pair,
 * and EncodePendingOperations writes the list back in the same layout. Matching compares paths
 * after PlainPendingPath strips the "!" mark and NT prefixes, folding ASCII and most Latin-1
 * letters.
 */
#include "sysutil/PendingOperations.h"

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
    // Each NUL closes the current string, so consecutive NULs yield empty strings. `open` keeps a
    // last string that has no terminator.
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
    if (open) strings.push_back(current);
    // The value ends with an empty string (the double terminator); a
    // trailing empty source is that end, not an operation.
    while (!strings.empty() && strings.size() % 2 == 1 && strings.back().empty()) strings.pop_back();

    std::vector<PendingOperation> operations;
    for (size_t i = 0; i < strings.size(); i += 2) {
        PendingOperation operation;
        operation.source = strings[i];
        if (i + 1 < strings.size()) operation.target = strings[i + 1];
        // A pair whose source and target are both empty is skipped.
        if (operation.source.empty() && operation.target.empty()) continue;
        operations.push_back(operation);
    }
    return operations;
}

std::vector<PendingOperation> OperationsAfter(const std::vector<PendingOperation>& all,
                                              size_t before) {
    // Taking more than the list holds yields an empty list rather than an invalid iterator.
    if (before >= all.size()) return {};
    return std::vector<PendingOperation>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

std::u16string DescribePendingOperation(const PendingOperation& operation) {
    if (operation.target.empty()) return u"delete " + Plain(operation.source);
    return u"move " + Plain(operation.source) + u" to " + Plain(operation.target);
}

namespace {

char16_t FoldCase(char16_t c) {
    // Paths of the restart list are matched as the file system matches
    // names; ASCII and Latin-1 letters cover what a run writes there.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
    return c;
}

bool SamePath(const std::u16string& a, const std::u16string& b) {
    const std::u16string x = PlainPendingPath(a);
    const std::u16string y = PlainPendingPath(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (FoldCase(x[i]) != FoldCase(y[i])) return false;
    }
    return true;
}

}  // namespace

std::u16string PlainPendingPath(const std::u16string& path) {
    std::u16string plain = path;
    if (!plain.empty() && plain[0] == u'!') plain.erase(0, 1);
    // For "\\?\UNC\srv\share", erasing the prefix leaves "UNC\srv\share". Replacing its first
    // three units with one backslash then gives "\\srv\share".
    if (plain.compare(0, 4, u"\\??\\") == 0 || plain.compare(0, 4, u"\\\\?\\") == 0) {
        plain.erase(0, 4);
        if (plain.compare(0, 4, u"UNC\\") == 0) plain.replace(0, 3, u"\\");
    }
    return plain;
}

bool RemovePendingOperation(std::vector<PendingOperation>& operations, const std::u16string& source,
                            const std::u16string& target) {
    // The search runs from the end, so the most recent match is removed. The emptiness test comes
    // first because a target of just "!" strips to empty and would otherwise match a deletion.
    for (size_t i = operations.size(); i-- > 0;) {
        const PendingOperation& operation = operations[i];
        if (operation.target.empty() != target.empty()) continue;
        if (!SamePath(operation.source, source) || !SamePath(operation.target, target)) continue;
        operations.erase(operations.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

std::u16string EncodePendingOperations(const std::vector<PendingOperation>& operations) {
    std::u16string value;
    for (const PendingOperation& operation : operations) {
        value += operation.source;
        value.push_back(u'\0');
        value += operation.target;
        value.push_back(u'\0');
    }
    // The extra NUL closes the multi-string: one deletion of "a" encodes as "a\0\0\0". An empty
    // list gives an empty value rather than a lone terminator.
    if (!value.empty()) value.push_back(u'\0');
    return value;
}

/*
 * Maps the five registry root handle values to journal root numbers and back through one table,
 * and turns key64 into a record's view number. It also builds the text keys that mark an item as
 * saved once in a run: a kind, the root number and the view joined by colons, then the path folded
 * to upper case.
 */
#include "sysutil/RegistryUndoRules.h"

#include "sysutil/RegistryOpsCore.h"
#include "sysutil/UndoRecord.h"
#include "text/NumberText.h"

namespace {

struct RootNumber {
    uint32_t rootValue;
    uint32_t undoRoot;
};

// The lookups below scan this table in both directions, so a value missing from it maps to
// nothing.
const RootNumber kRoots[] = {
    {REGISTRY_ROOT_CLASSES_ROOT, UNDO_ROOT_CLASSES_ROOT},
    {REGISTRY_ROOT_CURRENT_USER, UNDO_ROOT_CURRENT_USER},
    {REGISTRY_ROOT_LOCAL_MACHINE, UNDO_ROOT_LOCAL_MACHINE},
    {REGISTRY_ROOT_USERS, UNDO_ROOT_USERS},
    {REGISTRY_ROOT_CURRENT_CONFIG, UNDO_ROOT_CURRENT_CONFIG},
};

void AppendUpper(std::u16string& out, const std::u16string& text) {
    // Only a to z shift down by 32 (u'k', 0x6B, becomes u'K', 0x4B); other characters are copied
    // as they are.
    for (char16_t c : text) out.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
}

std::u16string Prefix(const char16_t* kind, uint32_t undoRoot, uint32_t view) {
    std::u16string key = kind;
    key += u':';
    key += DecimalText16(undoRoot);
    key += u':';
    key += DecimalText16(view);
    key += u':';
    return key;
}

}  // namespace

bool UndoRootFromRegistryRoot(uint32_t rootValue, uint32_t& undoRoot) {
    for (const RootNumber& root : kRoots) {
        if (root.rootValue != rootValue) continue;
        undoRoot = root.undoRoot;
        return true;
    }
    return false;
}

uint32_t RegistryRootFromUndoRoot(uint64_t undoRoot) {
    for (const RootNumber& root : kRoots)
        if (root.undoRoot == undoRoot) return root.rootValue;
    return 0;
}

uint32_t RegistryUndoView(int32_t key64) { return key64 != 0 ? 1u : 0u; }

std::u16string RegistryValueTouchKey(uint32_t undoRoot, uint32_t view, const std::u16string& subKey,
                                     const std::u16string& valueName) {
    std::u16string key = Prefix(u"reg", undoRoot, view);
    // The count is the path's length alone. Subkey A with value B\C gives 1:A\B\C, and subkey A\B
    // with value C gives 3:A\B\C, so the two stay apart.
    key += DecimalText16(subKey.size());
    key += u':';
    AppendUpper(key, subKey);
    key += u'\\';
    AppendUpper(key, valueName);
    return key;
}

std::u16string RegistryKeyCreatedTouchKey(uint32_t undoRoot, uint32_t view, const std::u16string& subKey) {
    std::u16string key = Prefix(u"regkey", undoRoot, view);
    AppendUpper(key, subKey);
    return key;
}

std::u16string RegistryTreeTouchKey(uint32_t undoRoot, uint32_t view, const std::u16string& subKey) {
    std::u16string key = Prefix(u"regtree", undoRoot, view);
    AppendUpper(key, subKey);
    return key;
}

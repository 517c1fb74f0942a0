/*
 * Tests the plain rules that registry undo records rest on. Predefined root handle values map to
 * undo root codes and back, and any other value is refused. The view flag collapses to 0 or 1.
 * Touch keys built from root, view, key path and value name fold case, so differently cased names
 * of one item meet while different items never share a key.
 */
#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"
#include "sysutil/RegistryOpsCore.h"
#include "sysutil/RegistryUndoRules.h"
#include "sysutil/UndoRecord.h"

TEST(RegistryUndoRules, RootsMapBothWaysAndNothingElse) {
    const struct {
        uint32_t rootValue;
        uint32_t undoRoot;
    } cases[] = {
        {REGISTRY_ROOT_CLASSES_ROOT, UNDO_ROOT_CLASSES_ROOT},
        {REGISTRY_ROOT_CURRENT_USER, UNDO_ROOT_CURRENT_USER},
        {REGISTRY_ROOT_LOCAL_MACHINE, UNDO_ROOT_LOCAL_MACHINE},
        {REGISTRY_ROOT_USERS, UNDO_ROOT_USERS},
        {REGISTRY_ROOT_CURRENT_CONFIG, UNDO_ROOT_CURRENT_CONFIG},
    };
    for (const auto& c : cases) {
        uint32_t undoRoot = 99;
        ASSERT_TRUE(UndoRootFromRegistryRoot(c.rootValue, undoRoot)) << c.rootValue;
        EXPECT_EQ(undoRoot, c.undoRoot);
        EXPECT_EQ(RegistryRootFromUndoRoot(c.undoRoot), c.rootValue);
    }
    // The out value starts at 99 so that the check below shows a refused root leaves it untouched.
    uint32_t undoRoot = 99;
    // HKEY_PERFORMANCE_DATA, a null root, an opened key's handle value.
    for (uint32_t other : {0x80000004u, 0u, 0x1234u}) EXPECT_FALSE(UndoRootFromRegistryRoot(other, undoRoot));
    EXPECT_EQ(undoRoot, 99u);
    EXPECT_EQ(RegistryRootFromUndoRoot(5), 0u);
    // The argument is wider than 32 bits, as a record's numbers can be, and it still maps to no
    // root.
    EXPECT_EQ(RegistryRootFromUndoRoot(0x100000002ull), 0u);
    // Any nonzero view, negative ones included, becomes 1, and only 0 stays 0.
    EXPECT_EQ(RegistryUndoView(1), 1u);
    EXPECT_EQ(RegistryUndoView(-3), 1u);
    EXPECT_EQ(RegistryUndoView(0), 0u);
}

// Keys that name the same item meet; keys of different items never do,
// even where a value name holds "\" and so reads like a longer path.
TEST(RegistryUndoRules, TouchKeysFoldCaseAndKeepItemsApart) {
    // The 11 is the length of the path "Software\Zs" (8 + 1 + 2), so a value name holding "\"
    // cannot make two different items spell the same key.
    EXPECT_EQ(RegistryValueTouchKey(2, 1, u"Software\\Zs", u"Name"), u"reg:2:1:11:SOFTWARE\\ZS\\NAME");
    EXPECT_EQ(RegistryValueTouchKey(2, 1, u"software\\zs", u"NAME"),
              RegistryValueTouchKey(2, 1, u"SOFTWARE\\ZS", u"name"));
    EXPECT_EQ(RegistryKeyCreatedTouchKey(1, 0, u"Software\\a"), u"regkey:1:0:SOFTWARE\\A");
    EXPECT_EQ(RegistryTreeTouchKey(1, 0, u"Software\\a"), u"regtree:1:0:SOFTWARE\\A");

    const std::u16string keys[] = {
        RegistryValueTouchKey(2, 1, u"A", u"b\\c"),
        RegistryValueTouchKey(2, 1, u"A\\b", u"c"),
        RegistryValueTouchKey(2, 0, u"A\\b", u"c"),
        RegistryValueTouchKey(1, 1, u"A\\b", u"c"),
        RegistryValueTouchKey(2, 1, u"A\\b", u""),
        RegistryValueTouchKey(2, 1, u"A", u"b"),
        RegistryKeyCreatedTouchKey(2, 1, u"A\\b"),
        RegistryTreeTouchKey(2, 1, u"A\\b"),
        RegistryKeyCreatedTouchKey(2, 0, u"A\\b"),
    };
    std::set<std::u16string> distinct(std::begin(keys), std::end(keys));
    // The set is only as large as the array if no two of these keys are equal.
    EXPECT_EQ(distinct.size(), sizeof keys / sizeof keys[0]);
}

/*
 * Tests of DelDirAction. Each test wraps attributes in a one-element "<DelDir .../>" list, builds
 * the action from its first element, and calls either Describe or Execute against a shared
 * SetupContext. TempDir gives every test its own scratch directory, so paths made under it cannot
 * collide with other tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileActionsTest.h"
#include "actions/DelDirAction.h"

using namespace filetest;

namespace {

class DelDirActionTest : public ::testing::Test {
protected:
    // EXPECT_TRUE records a failure but does not stop the test, so the early return keeps At(0)
    // from being reached on a list that did not load.
    ResultCode Run(const std::string& attributes) {
        ElementList list("<DelDir " + attributes + "/>");
        EXPECT_TRUE(list.Loaded());
        if (!list.Loaded()) return ERR_FAILED;
        DelDirAction action(list.At(0));
        return action.Execute(context);
    }

    TempDir dir;
    SetupContext context;
};

TEST_F(DelDirActionTest, Description) {
    struct Case {
        const char* attributes;
        const char* text;
    } cases[] = {
        {"Src=\"C:\\App\"", "Remove C:\\App CheckIsEmpty=\"True\""},  // true when absent
        {"Src=\"C:\\App\" CheckIsEmpty=\"TRUE\"", "Remove C:\\App CheckIsEmpty=\"True\""},
        {"Src=\"C:\\App\" CheckIsEmpty=\"false\"", "Remove C:\\App"},
        {"Src=\"C:\\App\" CheckIsEmpty=\"1\"", "Remove C:\\App"},
    };
    // CheckIsEmpty counts as on when it is absent or is "true" in any case. Both "false" and "1"
    // turn it off, and only the on state is written into the text.
    for (const Case& c : cases) {
        ElementList list(std::string("<DelDir ") + c.attributes + "/>");
        ASSERT_TRUE(list.Loaded());
        DelDirAction action(list.At(0));
        EncodedString out;
        // Streaming the attributes names the failing case in the assertion message.
        ASSERT_EQ(0u, action.Describe(list.Descriptions(), context, out)) << c.attributes;
        EXPECT_EQ(c.text, Utf8(out));
    }
    // A missing Src and an empty Src answer different errors.
    EXPECT_EQ(ERR_XML_NO_ATTRIBUTE, Run("CheckIsEmpty=\"false\""));
    EXPECT_EQ(ERR_INVALID_PARAMETER, Run("Src=\"\""));
}

TEST_F(DelDirActionTest, CheckIsEmptyLeavesFullOrMissingDirectories) {
    const std::string full = dir.Path() + "full";
    ASSERT_TRUE(MakeDir(full));
    ASSERT_TRUE(WriteFileBytes(full + "\\a.txt", "x"));
    // With the check on by default, a directory holding a file is left in place and the run still
    // answers 0. A path that does not exist also answers 0.
    EXPECT_EQ(0u, Run("Src=\"" + full + "\""));
    EXPECT_TRUE(Exists(full + "\\a.txt"));
    EXPECT_EQ(0u, Run("Src=\"" + dir.Path() + "missing\""));

    const std::string empty = dir.Path() + "empty";
    ASSERT_TRUE(MakeDir(empty));
    // An empty directory passes the check and is removed.
    EXPECT_EQ(0u, Run("Src=\"" + empty + "\""));
    EXPECT_FALSE(Exists(empty));
}

TEST_F(DelDirActionTest, WithoutCheckTheTreeGoes) {
    const std::string tree = dir.Path() + "App 1.0";
    ASSERT_TRUE(MakeDir(tree));
    ASSERT_TRUE(MakeDir(tree + "\\sub"));
    ASSERT_TRUE(WriteFileBytes(tree + "\\sub\\a.txt", "x"));
    // With the check off, the whole nested tree is removed, including a name with a space. A
    // second run on the vanished path still answers 0.
    EXPECT_EQ(0u, Run("Src=\"" + tree + "\" CheckIsEmpty=\"false\""));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(0u, Run("Src=\"" + tree + "\" CheckIsEmpty=\"false\""));
}

}  // namespace

/*
 * Tests of DelFileAction, built the same way as the DelDir tests: a one-element "<DelFile .../>"
 * list, an action made from its first element, and a shared SetupContext and scratch directory.
 * The tests cover the description text, missing and empty Src, deleting an existing file and then
 * a missing one, refusing directories and a drive root, and the os attribute.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileActionsTest.h"
#include "actions/DelFileAction.h"
#include "platform/WindowsVersion.h"
#include "sysutil/Handles.h"

using namespace filetest;

namespace {

class DelFileActionTest : public ::testing::Test {
protected:
    // The explicit return keeps At(0) from being used when the list failed to load, since
    // EXPECT_TRUE does not end the test.
    ResultCode Run(const std::string& attributes) {
        ElementList list("<DelFile " + attributes + "/>");
        EXPECT_TRUE(list.Loaded());
        if (!list.Loaded()) return ERR_FAILED;
        DelFileAction action(list.At(0));
        return action.Execute(context);
    }

    TempDir dir;
    SetupContext context;
};

TEST_F(DelFileActionTest, Description) {
    struct Case {
        const char* attributes;
        const char* text;
    } cases[] = {
        {"Src=\"C:\\a.dll\"", "Delete C:\\a.dll ($[dest])"},
        {"Src=\"C:\\a.dll\" Unregister=\"True\"", "Delete C:\\a.dll ($[dest]) UnRegister=\"True\""},
        {"Src=\"C:\\a.dll\" Unregister=\"yes\"", "Delete C:\\a.dll ($[dest])"},
    };
    // The description always carries "($[dest])". UnRegister is added only for "True": "yes"
    // leaves it out.
    for (const Case& c : cases) {
        ElementList list(std::string("<DelFile ") + c.attributes + "/>");
        ASSERT_TRUE(list.Loaded());
        DelFileAction action(list.At(0));
        EncodedString out;
        ASSERT_EQ(0u, action.Describe(list.Descriptions(), context, out)) << c.attributes;
        EXPECT_EQ(c.text, Utf8(out));
    }
    EXPECT_EQ(ERR_XML_NO_ATTRIBUTE, Run("Unregister=\"true\""));
    EXPECT_EQ(ERR_INVALID_PARAMETER, Run("Src=\"\""));
}

TEST_F(DelFileActionTest, DeletesMissingIsFineDirectoriesAndShortPathsAreNot) {
    const std::string file = dir.Path() + "a.txt";
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    EXPECT_EQ(0u, Run("Src=\"" + file + "\""));
    EXPECT_FALSE(Exists(file));
    // Deleting a file that is already gone answers 0, so a repeated run is harmless.
    EXPECT_EQ(0u, Run("Src=\"" + file + "\""));

    ASSERT_TRUE(MakeDir(dir.Path() + "d"));
    // A directory path is refused with ERR_INVALID_PARAMETER and the directory survives. The bare
    // drive root is refused the same way.
    EXPECT_EQ(ERR_INVALID_PARAMETER, Run("Src=\"" + dir.Path() + "d\""));
    EXPECT_TRUE(IsDir(dir.Path() + "d"));
    EXPECT_EQ(ERR_INVALID_PARAMETER, Run("Src=\"C:\\\""));
}

TEST_F(DelFileActionTest, Os64OnlyOn64BitWindows) {
    const std::string file = dir.Path() + "b.txt";
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    // The run answers 0 whether or not it acts. The file is deleted only on 64-bit Windows, so it
    // still exists exactly when IsWindows64() is false.
    EXPECT_EQ(0u, Run("Src=\"" + file + "\" os=\"os64\""));
    EXPECT_EQ(!IsWindows64(), Exists(file));
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "sysutil/DirectoryUtils.h"

namespace {

TEST(NormalizeDirPath, OneForm) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"C:\\a\\\\b", u"C:\\a\\b\\"},
        {u"C:\\a\\", u"C:\\a\\"},
        {u"C:/a/b", u"C:\\a\\b\\"},
        {u"C:/a//b", u"C:\\a\\\\b\\"},        // slashes turn into backslashes after collapsing
        {u"C:\\a\\\\\\b", u"C:\\a\\\\b\\"},   // three become two
        {u"\\\\server\\share", u"\\server\\share\\"},
        {u"", u"\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalizeDirPath(c.in), c.out) << U8(c.in);
}

// Paths below a fresh directory, written with backslashes as the engine
// writes them (natively they are taken as '/').
class CreateDirectoryTreeTest : public ::testing::Test {
protected:
    std::u16string Under(const std::u16string& relative) const { return dir_.WidePath() + relative; }
    bool Exists(const std::u16string& relative) const { return IsDirectory(Under(relative).c_str()); }
    TempDir dir_;
};

TEST_F(CreateDirectoryTreeTest, APathWithADotIsAFilePath) {
    EXPECT_EQ(CreateDirectoryTree(Under(u"a\\b.c\\d").c_str()), RESULT_OK);
    EXPECT_TRUE(Exists(u"a"));
    EXPECT_TRUE(Exists(u"a\\b.c"));
    EXPECT_FALSE(Exists(u"a\\b.c\\d"));

    EXPECT_EQ(CreateDirectoryTree(Under(u"a\\b.c\\d\\").c_str()), RESULT_OK);
    EXPECT_TRUE(Exists(u"a\\b.c\\d"));
}

TEST_F(CreateDirectoryTreeTest, APathWithoutADotIsCreatedInFull) {
    EXPECT_EQ(CreateDirectoryTree(Under(u"x\\y\\z").c_str()), RESULT_OK);
    EXPECT_TRUE(Exists(u"x\\y\\z"));
    // Everything exists already: nothing to do.
    EXPECT_EQ(CreateDirectoryTree(Under(u"x\\y\\z").c_str()), RESULT_OK);
    // Doubled separators are accepted.
    EXPECT_EQ(CreateDirectoryTree(Under(u"\\p\\\\q\\").c_str()), RESULT_OK);
    EXPECT_TRUE(Exists(u"p\\q"));
}

TEST_F(CreateDirectoryTreeTest, Failures) {
    EXPECT_EQ(CreateDirectoryTree(u"C:\\"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(CreateDirectoryTree(u"ab"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(CreateDirectoryTree(nullptr), ERR_INVALID_PARAMETER);
    // A file stands where a directory must go: the system's error.
    ASSERT_TRUE(WriteFileBytes(dir_.Path() + "file", "x"));
    ResultCode rc = CreateDirectoryTree(Under(u"file\\sub\\").c_str());
    EXPECT_NE(rc, RESULT_OK);
    EXPECT_NE(rc, ERR_INVALID_PARAMETER);
    EXPECT_FALSE(IsDirectory(Under(u"file").c_str()));
    EXPECT_FALSE(IsDirectory(Under(u"missing").c_str()));
    EXPECT_FALSE(IsDirectory(nullptr));
}

}  // namespace

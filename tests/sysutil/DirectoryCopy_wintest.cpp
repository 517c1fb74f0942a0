/*
 * Checks CopyDirectoryTree against a source tree that SetUp builds in a fresh temporary directory:
 * files at three depths, one nested directory with a dot in its name, and an empty directory.
 * ExpectCopied checks every one of those entries under a target. The tests cover a dotted target,
 * existing read-only files being replaced, forward slashes in the source path, and the results for
 * bad arguments and for a blocked copy.
 */
#include <gtest/gtest.h>

#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "sysutil/FileUtils.h"

using namespace systest;

namespace {

class DirectoryCopyTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = W(temp_.WidePath());
        // TempDir leaves its path empty when no directory could be made; stopping here keeps the
        // test from working under the bare working directory.
        ASSERT_FALSE(dir_.empty());
        source_ = dir_ + L"src";
        ASSERT_TRUE(CreateDirectoryW(source_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((source_ + L"\\bin").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((source_ + L"\\bin\\v1.2").c_str(), nullptr));
        // An empty directory must still show up in the copy, not only directories that hold files.
        ASSERT_TRUE(CreateDirectoryW((source_ + L"\\empty").c_str(), nullptr));
        ASSERT_TRUE(WriteText(source_ + L"\\readme.txt", "readme"));
        ASSERT_TRUE(WriteText(source_ + L"\\bin\\tool.dll", "tool"));
        ASSERT_TRUE(WriteText(source_ + L"\\bin\\v1.2\\deep.dat", "deep"));
    }

    void ExpectCopied(const std::wstring& target) {
        EXPECT_EQ("readme", ReadText(target + L"\\readme.txt"));
        EXPECT_EQ("tool", ReadText(target + L"\\bin\\tool.dll"));
        EXPECT_EQ("deep", ReadText(target + L"\\bin\\v1.2\\deep.dat"));
        EXPECT_TRUE(Exists(target + L"\\empty"));
    }

    TempDir temp_;
    std::wstring dir_;
    std::wstring source_;
};

// Directories whose names hold a dot are created in full, the target's own
// and those inside it.
TEST_F(DirectoryCopyTest, CopiesIntoADottedTarget) {
    const std::wstring target = dir_ + L"App 1.0";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    // This target is given with a trailing backslash, and the next test gives one without it, so
    // both forms are exercised.
    ASSERT_EQ(0u, CopyDirectoryTree(U(source_), U(target + L"\\")));
    ExpectCopied(target);
}

TEST_F(DirectoryCopyTest, ReplacesExistingFilesAndTakesSlashes) {
    const std::wstring target = dir_ + L"out";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((target + L"\\bin").c_str(), nullptr));
    ASSERT_TRUE(WriteText(target + L"\\bin\\tool.dll", "old tool"));
    // The file to be overwritten is read-only, so the copy has to replace it anyway.
    ASSERT_TRUE(SetFileAttributesW((target + L"\\bin\\tool.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    // A file that exists only in the target must survive, since the copy adds and replaces but
    // does not mirror the source.
    ASSERT_TRUE(WriteText(target + L"\\keep.txt", "keep"));

    std::wstring slashed = source_;
    for (wchar_t& c : slashed)
        if (c == L'\\') c = L'/';
    ASSERT_EQ(0u, CopyDirectoryTree(U(slashed), U(target)));
    ExpectCopied(target);
    EXPECT_EQ("keep", ReadText(target + L"\\keep.txt"));
}

TEST_F(DirectoryCopyTest, ArgumentsAndFailures) {
    EXPECT_EQ(ERR_INVALID_PARAMETER, CopyDirectoryTree(u"", U(dir_ + L"x")));
    EXPECT_EQ(ERR_INVALID_PARAMETER, CopyDirectoryTree(U(source_), u""));
    // A missing source is reported with the Win32 error code itself, cast to ResultCode.
    EXPECT_EQ(static_cast<ResultCode>(ERROR_FILE_NOT_FOUND),
              CopyDirectoryTree(U(dir_ + L"missing"), U(dir_ + L"x")));
    // A source that is a file and not a directory is treated as a bad argument.
    EXPECT_EQ(ERR_INVALID_PARAMETER,
              CopyDirectoryTree(U(source_ + L"\\readme.txt"), U(dir_ + L"x")));
    // The first failure stops the walk: a file in the way of a directory.
    const std::wstring target = dir_ + L"blocked";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    // A plain file named bin sits where the copy needs a directory, so creating bin fails.
    ASSERT_TRUE(WriteText(target + L"\\bin", "a file named bin"));
    EXPECT_NE(0u, CopyDirectoryTree(U(source_), U(target)));
    // The blocking file is left untouched after the failure.
    EXPECT_EQ("a file named bin", ReadText(target + L"\\bin"));
}

}  // namespace

// Extraction on Windows paths as the installer forms them: the extraction
// directory ends with a backslash and nested entry paths begin with one.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "PackageBytes.h"
#include "TestSupport.h"
#include "package/PackageOutput.h"
#include "sysutil/DirectoryUtils.h"

namespace {

const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

TEST(PackageExtractWin, DoubledBackslashDestinations) {
    std::string bytes = WorkedExample();
    PackageReader reader;
    reader.Attach(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(reader.ReadListing(entries));

    TempDir temp;
    std::u16string dir = temp.WidePath() + u"ZerpaneV2Package_0000ABCD\\";
    ASSERT_EQ(dir[dir.size() - 1], u'\\');
    ASSERT_TRUE(reader.Extract(entries, u"\\d\\A.TXT", dir));
    std::u16string written = dir + u"\\D\\a.txt";
    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExW(W(written), GetFileExInfoStandard, &info));
    EXPECT_EQ(info.nFileSizeLow, 3u);
    EXPECT_TRUE(IsDirectory((dir + u"D").c_str()));

    // A file that is there already is never written through: the
    // extraction fails and leaves it as it was.
    ASSERT_TRUE(WriteFileBytes(U8(written), "planted"));
    size_t failed = entries.size();
    EXPECT_FALSE(reader.Extract(entries, u"", dir, &failed));
    ASSERT_LT(failed, entries.size());
    std::string content;
    ASSERT_TRUE(ReadFileBytes(U8(written), content));
    EXPECT_EQ(content, "planted");
}

TEST(PackageExtractWin, OutputDirectories) {
    TempDir temp;
    const std::u16string dir = temp.WidePath();
    EXPECT_TRUE(CreatePackageOutputDirectories((dir + u"a\\b.c\\d\\").c_str()));
    EXPECT_TRUE(IsDirectory((dir + u"a\\b.c\\d").c_str()));
    // Again, and with '/' and a doubled separator: all there already.
    EXPECT_TRUE(CreatePackageOutputDirectories((dir + u"a/b.c\\\\d").c_str()));
    // A file where a directory must go.
    ASSERT_TRUE(WriteFileBytes(temp.Path() + "file", "x"));
    EXPECT_FALSE(CreatePackageOutputDirectories((dir + u"file\\sub\\").c_str()));
    EXPECT_TRUE(CreatePackageOutputDirectories(u"C:\\"));
}

TEST(DirectoryUtilsWin, DrivePathsAndSystemErrors) {
    EXPECT_EQ(CreateDirectoryTree(u"C:\\"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(CreateDirectoryTree(u"C:\\windows\\"), RESULT_OK);
    EXPECT_TRUE(IsDirectory(u"C:\\"));
    EXPECT_TRUE(IsDirectory(u"C:\\windows"));

    TempDir temp;
    ASSERT_TRUE(WriteFileBytes(temp.Path() + "file", "x"));
    ResultCode rc = CreateDirectoryTree((temp.WidePath() + u"file\\sub\\").c_str());
    // The Win32 error of the failing CreateDirectoryW, passed on unchanged.
    EXPECT_TRUE(rc == ERROR_PATH_NOT_FOUND || rc == ERROR_DIRECTORY || rc == ERROR_ALREADY_EXISTS) << rc;
}

}  // namespace

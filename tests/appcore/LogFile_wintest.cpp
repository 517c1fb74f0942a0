// The default log in the temporary directory: a new file only, under the
// next numbered name when its name is taken, never through what was
// planted there.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "appcore/LogFile.h"
#include "appcore/TemporaryNames.h"

namespace {

std::wstring W(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

TEST(DefaultLogFile, APlantedNameIsPassedBy) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::u16string dir = reinterpret_cast<const char16_t*>(temp);
    const std::u16string product = u"ZS Log Test " + U16(std::to_string(GetCurrentProcessId()));
    const LogTime start = LogTimeNow();
    const std::u16string name = dir + LogFileName(product, start);
    // A file someone else made (a link would be refused the same way: it
    // is an existing name) and a directory at the second name.
    ASSERT_TRUE(WriteFileBytes(U8(name), "planted"));
    ASSERT_TRUE(CreateDirectoryW(W(NumberedFileName(name, 2)).c_str(), nullptr));

    std::u16string opened;
    ASSERT_TRUE(OpenDefaultLogFile(product, start, opened));
    EXPECT_EQ(U8(NumberedFileName(name, 3)), U8(opened));
    EXPECT_EQ(U8(opened), U8(LogFilePath()));
    LogText(u"a line");
    ProcessLog().Close();

    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(U8(name), bytes));
    EXPECT_EQ("planted", bytes);
    ASSERT_TRUE(ReadFileBytes(U8(opened), bytes));
    EXPECT_EQ(0u, bytes.find("\xEF\xBB\xBF")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("a line")) << bytes;

    DeleteFileW(W(name).c_str());
    RemoveDirectoryW(W(NumberedFileName(name, 2)).c_str());
    DeleteFileW(W(opened).c_str());
}

}  // namespace

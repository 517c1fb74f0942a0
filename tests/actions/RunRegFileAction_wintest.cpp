// <RunRegFile> and ImportRegFile: the registry editor of the Wine prefix
// imports real .reg files into the real registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "RegistryActionsTest.h"
#include "actions/ActionFactory.h"
#include "sysutil/RegFileImport.h"

using namespace regtest;

namespace {

std::string WindowsDirectory() {
    wchar_t directory[MAX_PATH] = {};
    UINT length = GetSystemWindowsDirectoryW(directory, MAX_PATH);
    std::u16string text(reinterpret_cast<const char16_t*>(directory), length);
    return U8(text);
}

std::string EditorPath(int32_t key64) {
    char16_t buffer[MAX_PATH] = {};
    EXPECT_EQ(RegistryEditorPath(key64, buffer, MAX_PATH), RESULT_OK);
    return U8(buffer);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class RunRegFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        base_ = "Software\\ZsTest_RegFile_" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++counter);
        // Under a directory with spaces, as an installed product's files are.
        directory_ = temp_.Path() + "Program Files (zs)\\";
        ASSERT_TRUE(CreateDirectoryW(W(directory_).c_str(), nullptr));
    }
    void TearDown() override {
        DeleteTree(HKEY_LOCAL_MACHINE, base_, KEY_WOW64_64KEY);
        DeleteTree(HKEY_LOCAL_MACHINE, base_, KEY_WOW64_32KEY);
    }

    // A .reg file that sets base_'s value `name` to "imported".
    std::string WriteRegFile(const std::string& fileName, const std::string& name) {
        const std::string path = directory_ + fileName;
        const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + base_ +
                                 "]\r\n\"" + name + "\"=\"imported\"\r\n\r\n";
        EXPECT_TRUE(WriteFileBytes(path, text));
        return path;
    }

    ResultCode Run(const std::string& element) {
        return ExecuteFirstElement(factory_, ScriptBody(element), context_);
    }

    bool Imported(const std::string& name, REGSAM view) {
        std::string bytes;
        return Query(HKEY_LOCAL_MACHINE, base_, name, view, nullptr, &bytes) &&
               bytes == std::string("i\0m\0p\0o\0r\0t\0e\0d\0\0\0", 18);
    }

    TempDir temp_;
    std::string directory_;
    std::string base_;
    ActionFactory factory_;
    SetupContext context_;
};

// The 64-bit editor sits in the windows directory, the 32-bit one in
// SysWOW64; 32-bit Windows has only the one.
TEST_F(RunRegFileTest, EditorChoiceByKey64) {
    const std::string windows = WindowsDirectory();
    EXPECT_EQ(EditorPath(1), windows + "\\regedit.exe");
    EXPECT_EQ(EditorPath(0), IsWindows64() ? windows + "\\SysWOW64\\regedit.exe" : windows + "\\regedit.exe");
    EXPECT_TRUE(FileExists(EditorPath(1)));
    char16_t small[8];
    EXPECT_EQ(RegistryEditorPath(1, small, 8), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(ImportRegFile(nullptr, 1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(ImportRegFile(u"", 1), ERR_INVALID_PARAMETER);
}

// The element runs only on the kind of Windows its os names: "os64" on
// 64-bit Windows, anything else on 32-bit Windows. The file lies in a
// directory whose name has spaces.
TEST_F(RunRegFileTest, ImportsFromAPathWithSpacesOnlyOnTheWindowsItsOsNames) {
    const std::string kind = PrefixKind();
    if (kind == "win64") {
        ASSERT_TRUE(IsWindows64());
    }
    if (kind == "win32") {
        ASSERT_FALSE(IsWindows64());
    }
    const std::string plain = WriteRegFile("plain import.reg", "Plain");
    const std::string other = WriteRegFile("other os.reg", "OtherOs");
    const std::string for64 = WriteRegFile("for 64.reg", "For64");

    EXPECT_EQ(Run("<RunRegFile Src=\"" + plain + "\" Key64=\"true\"/>"), RESULT_OK);
    EXPECT_EQ(Run("<RunRegFile Src=\"" + other + "\" Key64=\"true\" os=\"os32\"/>"), RESULT_OK);
    EXPECT_EQ(Run("<RunRegFile Src=\"" + other + "\" Key64=\"true\" os=\"OS64\"/>"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(Run("<RunRegFile Src=\"" + for64 + "\" Key64=\"true\" os=\"os64\"/>"), RESULT_OK);

    const REGSAM native = IsWindows64() ? KEY_WOW64_64KEY : 0;
    EXPECT_EQ(Imported("Plain", native), !IsWindows64());
    EXPECT_EQ(Imported("OtherOs", native), !IsWindows64());
    EXPECT_EQ(Imported("For64", native), IsWindows64());
    if (IsWindows64()) {
        // The 64-bit editor writes to the 64-bit view only.
        EXPECT_FALSE(Imported("For64", KEY_WOW64_32KEY));
    }
}

// A per-user run imports a script that names only the current user's keys
// and refuses, before the editor starts, one that names any other root.
TEST_F(RunRegFileTest, APerUserRunImportsOnlyTheUsersKeys) {
    const std::string os = IsWindows64() ? " os=\"os64\"" : "";
    const std::string machine = WriteRegFile("machine.reg", "Machine");
    const std::string user = directory_ + "user.reg";
    ASSERT_TRUE(WriteFileBytes(user, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + base_ +
                                         "]\r\n\"User\"=\"imported\"\r\n\r\n"));
    context_.scope = RUN_SCOPE_USER;
    EXPECT_EQ(static_cast<ResultCode>(ERROR_ACCESS_DENIED), Run("<RunRegFile Src=\"" + machine + "\" Key64=\"true\"" + os + "/>"));
    EXPECT_FALSE(Imported("Machine", IsWindows64() ? KEY_WOW64_64KEY : 0));
    EXPECT_EQ(RESULT_OK, Run("<RunRegFile Src=\"" + user + "\" Key64=\"true\"" + os + "/>"));
    std::string bytes;
    EXPECT_TRUE(Query(HKEY_CURRENT_USER, base_, "User", IsWindows64() ? KEY_WOW64_64KEY : 0, nullptr, &bytes));
    DeleteTree(HKEY_CURRENT_USER, base_, IsWindows64() ? KEY_WOW64_64KEY : 0);

    std::u16string other;
    EXPECT_EQ(RESULT_OK, FindRegFileKeyOutsideUser(U16(machine).c_str(), other));
    EXPECT_EQ("HKEY_LOCAL_MACHINE\\" + base_, U8(other));
    EXPECT_EQ(RESULT_OK, FindRegFileKeyOutsideUser(U16(user).c_str(), other));
    EXPECT_TRUE(other.empty());
}

// On 64-bit Windows Key64="false" takes the 32-bit editor from SysWOW64,
// which imports into the 32-bit view. A prefix made on a host that runs no
// 32-bit code has no SysWOW64 editor; starting it then fails with the
// shell's "file not found".
TEST_F(RunRegFileTest, Key64FalseOn64BitWindowsUsesTheSysWow64Editor) {
    if (!IsWindows64()) {
        GTEST_SKIP() << "32-bit Windows has one editor";
    }
    const std::string path = WriteRegFile("thirty two.reg", "For32");
    const ResultCode rc = Run("<RunRegFile Src=\"" + path + "\" os=\"os64\"/>");
    if (!FileExists(EditorPath(0))) {
        EXPECT_EQ(rc, static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_, KEY_WOW64_32KEY));
        return;
    }
    EXPECT_EQ(rc, RESULT_OK);
    EXPECT_TRUE(Imported("For32", KEY_WOW64_32KEY));
    EXPECT_FALSE(Imported("For32", KEY_WOW64_64KEY));
}

// A file that does not exist is the editor's business: it starts, reports
// nothing and the import counts as done.
TEST_F(RunRegFileTest, AMissingFileStillStartsTheEditor) {
    const std::string missing = directory_ + "no such file.reg";
    EXPECT_EQ(ImportRegFile(U16(missing).c_str(), 1), RESULT_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_));
}

}  // namespace

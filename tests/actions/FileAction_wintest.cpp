#include <gtest/gtest.h>

#include <string>

#include "FileActionsTest.h"
#include "actions/ActionFactory.h"
#include "actions/DelDirAction.h"
#include "actions/DelFileAction.h"
#include "actions/FileAction.h"
#include "platform/WindowsVersion.h"

using namespace filetest;

namespace {

class FileActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        src = dir.Path() + "src\\";
        ASSERT_TRUE(MakeDir(src));
        ASSERT_TRUE(MakeDir(src + "sub"));
        ASSERT_TRUE(WriteFileBytes(src + "a.txt", "alpha"));
        ASSERT_TRUE(WriteFileBytes(src + "sub\\b.txt", "beta"));
    }

    // Runs one <File> element with the given attributes.
    ResultCode Run(const std::string& attributes) {
        ElementList list("<File " + attributes + "/>");
        EXPECT_TRUE(list.Loaded());
        if (!list.Loaded()) return ERR_FAILED;
        FileAction action(list.At(0));
        return action.Execute(context);
    }

    TempDir dir;
    std::string src;
    SetupContext context;
};

TEST_F(FileActionTest, DescriptionFillsPlaceholdersAndAppendsFlags) {
    struct Case {
        const char* flags;
        const char* text;
    } cases[] = {
        {"", "Copy C:\\a.dll to D:\\a.dll"},
        {"CmpVer=\"true\"", "Copy C:\\a.dll to D:\\a.dllCmpVer=\"True\""},
        {"Register=\"TRUE\" CmpVer=\"True\"",
         "Copy C:\\a.dll to D:\\a.dllRegister=\"True\"CmpVer=\"True\""},
        {"Register=\"1\" CmpVer=\"yes\"", "Copy C:\\a.dll to D:\\a.dll"},
    };
    for (const Case& c : cases) {
        ElementList list(std::string("<File Src=\"C:\\a.dll\" Dest=\"D:\\a.dll\" ") + c.flags + "/>");
        ASSERT_TRUE(list.Loaded());
        FileAction action(list.At(0));
        EncodedString out;
        ASSERT_EQ(0u, action.Describe(list.Descriptions(), context, out)) << c.flags;
        EXPECT_EQ(c.text, Utf8(out)) << c.flags;
    }
}

TEST_F(FileActionTest, ParseRequiresDestThenSrc) {
    struct Case {
        const char* attributes;
        ResultCode rc;
    } cases[] = {
        {"Src=\"C:\\a.dll\"", ERR_XML_NO_ATTRIBUTE},
        {"Dest=\"D:\\a.dll\"", ERR_XML_NO_ATTRIBUTE},
        {"Dest=\"\" Src=\"C:\\a.dll\"", ERR_INVALID_PARAMETER},
        {"Dest=\"D:\\a.dll\" Src=\"\"", ERR_INVALID_PARAMETER},
        {"Dest=\"\"", ERR_INVALID_PARAMETER},  // Dest is read first
        {"Dest=\"D:\\a.dll\" Src=\"C:\\a.dll\"", RESULT_OK},
    };
    for (const Case& c : cases) {
        ElementList list(std::string("<File ") + c.attributes + "/>");
        ASSERT_TRUE(list.Loaded());
        FileAction action(list.At(0));
        EncodedString out = EncodedString::FromWide(u"before", 65001);
        EXPECT_EQ(c.rc, action.Describe(list.Descriptions(), context, out)) << c.attributes;
        if (c.rc != RESULT_OK) {
            // A malformed element fails before anything is touched.
            EXPECT_EQ("before", Utf8(out));
            EXPECT_EQ(c.rc, action.Execute(context)) << c.attributes;
        }
    }
    ElementList list("<File Dest=\"D:\\a.dll\" Src=\"C:\\a.dll\" os=\"os64\" Register=\"true\"/>");
    FileAction action(list.At(0));
    ASSERT_EQ(0u, action.Parse(0));
    EXPECT_EQ("os64", Utf8(action.Os()));
    EXPECT_TRUE(action.Register());
    EXPECT_FALSE(action.CompareVersions());
}

TEST_F(FileActionTest, SingleFileCreatesItsDirectoryEvenWithADotInIt) {
    // 'App 1.0' would be taken for a file name if the parent were passed
    // as a file path.
    const std::string target = dir.Path() + "Program Files\\App 1.0\\bin\\a.txt";
    EXPECT_EQ(0u, Run("Src=\"" + src + "a.txt\" Dest=\"" + target + "\""));
    EXPECT_EQ("alpha", Read(target));

    // Into an existing directory, over an existing read-only file.
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "old.txt", "old"));
    SetFileAttributesW(W(dir.Path() + "old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0u, Run("Src=\"" + src + "a.txt\" Dest=\"" + dir.Path() + "old.txt\""));
    EXPECT_EQ("alpha", Read(dir.Path() + "old.txt"));
}

TEST_F(FileActionTest, SingleFileFailures) {
    // No directory part at all.
    EXPECT_EQ(ERR_BAD_DATA, Run("Src=\"" + src + "a.txt\" Dest=\"a.txt\""));
    // A missing source: the target's directory exists by then.
    const std::string target = dir.Path() + "made\\x.txt";
    EXPECT_EQ(static_cast<ResultCode>(ERROR_FILE_NOT_FOUND),
              Run("Src=\"" + src + "missing.txt\" Dest=\"" + target + "\""));
    EXPECT_TRUE(IsDir(dir.Path() + "made"));
    EXPECT_FALSE(Exists(target));
}

TEST_F(FileActionTest, DirectoryCopies) {
    // Both sides end in '\*': the stars go, the target is created.
    std::string target = dir.Path() + "Program Files\\App 1.0";
    EXPECT_EQ(0u, Run("Src=\"" + src + "*\" Dest=\"" + target + "\\*\""));
    EXPECT_EQ("alpha", Read(target + "\\a.txt"));
    EXPECT_EQ("beta", Read(target + "\\sub\\b.txt"));

    // A source ending in '\' takes the destination as it stands.
    target = dir.Path() + "plain";
    EXPECT_EQ(0u, Run("Src=\"" + src + "\" Dest=\"" + target + "\""));
    EXPECT_EQ("beta", Read(target + "\\sub\\b.txt"));

    // A source ending in '*' drops the destination's last character, star
    // or not.
    EXPECT_EQ(0u, Run("Src=\"" + src + "*\" Dest=\"" + dir.Path() + "droppedX\""));
    EXPECT_EQ("alpha", Read(dir.Path() + "dropped\\a.txt"));
    EXPECT_FALSE(Exists(dir.Path() + "droppedX"));

    // CmpVer and Register do nothing to a directory copy.
    EXPECT_EQ(0u, Run("Src=\"" + src + "*\" Dest=\"" + dir.Path() + "flags\\*\" CmpVer=\"true\" "
                      "Register=\"true\""));
    EXPECT_EQ("alpha", Read(dir.Path() + "flags\\a.txt"));

    EXPECT_EQ(static_cast<ResultCode>(ERROR_FILE_NOT_FOUND),
              Run("Src=\"" + dir.Path() + "nothing\\*\" Dest=\"" + dir.Path() + "n\\*\""));
}

TEST_F(FileActionTest, RepeatedExecuteStripsTheStarsOnlyOnce) {
    ElementList list("<File Src=\"" + src + "*\" Dest=\"" + dir.Path() + "twiceX\"/>");
    ASSERT_TRUE(list.Loaded());
    FileAction action(list.At(0));
    ASSERT_EQ(0u, action.Execute(context));
    ASSERT_EQ(0u, action.Execute(context));
    EXPECT_EQ(dir.Path() + "twiceX", Utf8(action.Destination()));
    EXPECT_TRUE(IsDir(dir.Path() + "twice"));
    EXPECT_FALSE(Exists(dir.Path() + "twic"));
}

TEST_F(FileActionTest, CompareVersionsKeepsANewerTarget) {
    // The version DLLs are built for the utilities' tests next to ours.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::u16string here(reinterpret_cast<const char16_t*>(self));
    here.erase(here.find_last_of(u'\\') + 1);
    const std::string oldDll = U8(here) + "zs_VersionOld.dll";
    const std::string newDll = U8(here) + "zs_VersionNew.dll";
    if (!Exists(oldDll) || !Exists(newDll)) GTEST_SKIP() << "version DLLs not built";

    const std::string target = dir.Path() + "lib\\v.dll";
    ASSERT_EQ(0u, Run("Src=\"" + newDll + "\" Dest=\"" + target + "\""));
    const std::string newer = Read(target);
    EXPECT_EQ(0u, Run("Src=\"" + oldDll + "\" Dest=\"" + target + "\" CmpVer=\"true\""));
    EXPECT_EQ(newer, Read(target));
    EXPECT_EQ(0u, Run("Src=\"" + oldDll + "\" Dest=\"" + target + "\""));
    EXPECT_EQ(Read(oldDll), Read(target));
}

TEST_F(FileActionTest, RegisterRunsOnTheCopyAndItsFailureIsNoError) {
    // Not a COM server at all: the registration program fails, quietly.
    const std::string target = dir.Path() + "reg\\a.dll";
    EXPECT_EQ(0u, Run("Src=\"" + src + "a.txt\" Dest=\"" + target + "\" Register=\"true\""));
    EXPECT_EQ("alpha", Read(target));
}

TEST_F(FileActionTest, Os64ActsOnlyOn64BitWindowsAndOtherValuesAreRefused) {
    const std::string target = dir.Path() + "os64\\a.txt";
    EXPECT_EQ(0u, Run("Src=\"" + src + "a.txt\" Dest=\"" + target + "\" os=\"os64\""));
    EXPECT_EQ(IsWindows64(), Exists(target));

    const std::string any = dir.Path() + "os32\\a.txt";
    EXPECT_EQ(0u, Run("Src=\"" + src + "a.txt\" Dest=\"" + any + "\" os=\"os32\""));
    EXPECT_TRUE(Exists(any));

    const std::string other = dir.Path() + "refused\\a.txt";
    EXPECT_EQ(ERR_INVALID_PARAMETER, Run("Src=\"" + src + "a.txt\" Dest=\"" + other + "\" os=\"OS64\""));
    EXPECT_FALSE(Exists(other));
}

TEST_F(FileActionTest, FactoryMakesTheFileKinds) {
    ElementList list("<File Src=\"a\" Dest=\"b\"/><DelFile Src=\"a\"/><DelDir Src=\"a\"/>"
                     "<file Src=\"a\" Dest=\"b\"/>");
    ASSERT_TRUE(list.Loaded());
    ActionFactory factory;
    std::unique_ptr<SetupAction> file(factory.Create(list.At(0)));
    std::unique_ptr<SetupAction> delFile(factory.Create(list.At(1)));
    std::unique_ptr<SetupAction> delDir(factory.Create(list.At(2)));
    EXPECT_NE(nullptr, dynamic_cast<FileAction*>(file.get()));
    EXPECT_NE(nullptr, dynamic_cast<DelFileAction*>(delFile.get()));
    EXPECT_NE(nullptr, dynamic_cast<DelDirAction*>(delDir.get()));
    EXPECT_EQ(nullptr, std::unique_ptr<SetupAction>(factory.Create(list.At(3))));
}

}  // namespace

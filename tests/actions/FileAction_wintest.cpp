#include <gtest/gtest.h>

#include <string>

#include "FileActionsTest.h"
#include "StringSink.h"
#include "actions/ActionFactory.h"
#include "actions/DelDirAction.h"
#include "actions/DelFileAction.h"
#include "actions/FileAction.h"
#include "package/PackageWriter.h"
#include "platform/WindowsVersion.h"
#include "sysutil/FileUtils.h"
#include "sysutil/Handles.h"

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
        return package ? action.ExecuteWith(package) : action.Execute(context);
    }

    TempDir dir;
    std::string src;
    SetupContext context;
    const PackageContent* package = nullptr;
};

// The copies run twice: from files on the disk, and with `src` as the
// package directory of a package that holds the same tree while nothing of
// it lies on the disk, as an installer writes the entries of its package
// straight to their targets. Both must give the same results.
class FileCopyActionTest : public FileActionTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FileActionTest::SetUp();
        for (const char* name : {"zs_VersionOld.dll", "zs_VersionNew.dll"}) {
            if (Exists(Built(name))) {
                ASSERT_TRUE(WriteFileBytes(src + name, Read(Built(name))));
            }
        }
        if (!GetParam()) return;

        StringSink sink;
        PackageWriter w(sink, 1252);
        Put(w, u"a.txt", Read(src + "a.txt"));
        for (const char* name : {"zs_VersionOld.dll", "zs_VersionNew.dll"})
            if (Exists(src + name)) Put(w, U16(name), Read(src + name));
        ASSERT_EQ(w.BeginDirectory(u"sub"), RESULT_OK);
        Put(w, u"b.txt", Read(src + "sub\\b.txt"));
        ASSERT_EQ(w.EndDirectory(), RESULT_OK);
        ASSERT_EQ(w.BeginDirectory(u"empty"), RESULT_OK);
        ASSERT_EQ(w.EndDirectory(), RESULT_OK);
        ASSERT_EQ(w.Finish(), RESULT_OK);
        bytes_ = sink.bytes;
        ASSERT_TRUE(content_.OpenCopy(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()));
        content_.SetDirectory(U16(src));
        package = &content_;
        // Nothing of the tree on the disk: every byte comes from the package.
        ASSERT_EQ(0u, DeleteDirectoryTree(U16(src).c_str()));
        ASSERT_TRUE(MakeDir(src));
    }

    // The version DLLs are built for the utilities' tests next to ours.
    static std::string Built(const char* name) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::u16string here(reinterpret_cast<const char16_t*>(self));
        here.erase(here.find_last_of(u'\\') + 1);
        return U8(here) + name;
    }

    static void Put(PackageWriter& w, const std::u16string& name, const std::string& bytes) {
        ASSERT_EQ(w.BeginFile(name), RESULT_OK);
        ASSERT_EQ(w.WriteFileData(bytes.data(), bytes.size()), RESULT_OK);
        ASSERT_EQ(w.EndFile(), RESULT_OK);
    }

    std::string bytes_;
    PackageContent content_;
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

TEST_P(FileCopyActionTest, SingleFileCreatesItsDirectoryEvenWithADotInIt) {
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

TEST_P(FileCopyActionTest, SingleFileFailures) {
    // No directory part at all.
    EXPECT_EQ(ERR_BAD_DATA, Run("Src=\"" + src + "a.txt\" Dest=\"a.txt\""));
    // A missing source: the target's directory exists by then.
    const std::string target = dir.Path() + "made\\x.txt";
    EXPECT_EQ(static_cast<ResultCode>(ERROR_FILE_NOT_FOUND),
              Run("Src=\"" + src + "missing.txt\" Dest=\"" + target + "\""));
    EXPECT_TRUE(IsDir(dir.Path() + "made"));
    EXPECT_FALSE(Exists(target));
}

TEST_P(FileCopyActionTest, DirectoryCopies) {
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

TEST_P(FileCopyActionTest, RepeatedExecuteStripsTheStarsOnlyOnce) {
    ElementList list("<File Src=\"" + src + "*\" Dest=\"" + dir.Path() + "twiceX\"/>");
    ASSERT_TRUE(list.Loaded());
    FileAction action(list.At(0));
    ASSERT_EQ(0u, action.ExecuteWith(package));
    ASSERT_EQ(0u, action.ExecuteWith(package));
    EXPECT_EQ(dir.Path() + "twiceX", Utf8(action.Destination()));
    EXPECT_TRUE(IsDir(dir.Path() + "twice"));
    EXPECT_FALSE(Exists(dir.Path() + "twic"));
}

TEST_P(FileCopyActionTest, CompareVersionsKeepsANewerTarget) {
    const std::string oldDll = src + "zs_VersionOld.dll";
    const std::string newDll = src + "zs_VersionNew.dll";
    if (package ? !content_.FindFile(U16(oldDll)) : !Exists(oldDll)) GTEST_SKIP() << "version DLLs not built";

    const std::string target = dir.Path() + "lib\\v.dll";
    ASSERT_EQ(0u, Run("Src=\"" + newDll + "\" Dest=\"" + target + "\""));
    const std::string newer = Read(target);
    EXPECT_EQ(0u, Run("Src=\"" + oldDll + "\" Dest=\"" + target + "\" CmpVer=\"true\""));
    EXPECT_EQ(newer, Read(target));
    EXPECT_EQ(0u, Run("Src=\"" + oldDll + "\" Dest=\"" + target + "\""));
    EXPECT_EQ(Read(Built("zs_VersionOld.dll")), Read(target));
}

TEST_P(FileCopyActionTest, RegisterRunsOnTheCopyAndItsFailureIsNoError) {
    // Not a COM server at all: the registration program fails, quietly.
    const std::string target = dir.Path() + "reg\\a.dll";
    EXPECT_EQ(0u, Run("Src=\"" + src + "a.txt\" Dest=\"" + target + "\" Register=\"true\""));
    EXPECT_EQ("alpha", Read(target));
}

TEST_P(FileCopyActionTest, Os64ActsOnlyOn64BitWindowsAndOtherValuesAreRefused) {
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

// A target in use (held open without sharing) can be neither replaced nor
// renamed: it stays, and the new file, complete beside it, waits under
// "<target>_New_<eight hexadecimal digits>" for the next restart.
TEST_P(FileCopyActionTest, ATargetInUseIsReplacedAtTheNextRestart) {
    const std::string target = dir.Path() + "inuse\\a.txt";
    ASSERT_TRUE(MakeDir(dir.Path() + "inuse"));
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    {
        UniqueHandle lock(CreateFileW(W(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock);
        EXPECT_EQ(0u, Run("Src=\"" + src + "a.txt\" Dest=\"" + target + "\""));
    }
    EXPECT_EQ("old", Read(target));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(W(target + "_*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    const std::wstring staged = found.cFileName;
    EXPECT_FALSE(FindNextFileW(find, &found)) << "one side file only";
    FindClose(find);
    EXPECT_EQ(0u, staged.rfind(L"a.txt_New_", 0));
    EXPECT_EQ("alpha", Read(dir.Path() + "inuse\\" + U8(std::u16string(staged.begin(), staged.end()))));
}

// Directories of the package come out whole, the empty ones too.
TEST_P(FileCopyActionTest, DirectoryCopiesBringEmptyDirectoriesOnlyFromThePackage) {
    if (!package) GTEST_SKIP() << "the disk tree has no empty directory";
    const std::string target = dir.Path() + "whole";
    EXPECT_EQ(0u, Run("Src=\"" + src + "*\" Dest=\"" + target + "\\*\""));
    EXPECT_TRUE(IsDir(target + "\\empty"));
    EXPECT_EQ("beta", Read(target + "\\sub\\b.txt"));
    // Nothing went through the package directory.
    EXPECT_FALSE(Exists(src + "a.txt"));
    EXPECT_EQ(content_.ExtractedCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, FileCopyActionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FromPackage" : "FromDisk";
                         });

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

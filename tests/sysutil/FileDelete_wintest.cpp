#include <gtest/gtest.h>

#include <memory>

#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "sysutil/FileUtils.h"

using namespace systest;

namespace {

class FileDeleteTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = W(temp_.WidePath());
        ASSERT_FALSE(dir_.empty());
    }

    std::wstring MakeFile(const std::wstring& relative, const std::string& text = "x") {
        const std::wstring path = dir_ + relative;
        EXPECT_TRUE(WriteText(path, text)) << U8(U(path));
        return path;
    }

    std::wstring MakeDir(const std::wstring& relative) {
        const std::wstring path = dir_ + relative;
        EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << U8(U(path));
        return path;
    }

    TempDir temp_;
    std::wstring dir_;
};

TEST_F(FileDeleteTest, DeleteFileOrDeferArguments) {
    EXPECT_EQ(ERR_INVALID_PARAMETER, DeleteFileOrDefer(u""));
    EXPECT_EQ(ERR_INVALID_PARAMETER, DeleteFileOrDefer(u"C:\\"));
    EXPECT_EQ(0u, DeleteFileOrDefer(u"C:\\x"));  // 4 characters, missing
    EXPECT_EQ(0u, DeleteFileOrDefer(U(dir_ + L"missing.txt")));
    EXPECT_EQ(ERR_INVALID_PARAMETER, DeleteFileOrDefer(U(MakeDir(L"sub"))));
    EXPECT_TRUE(Exists(dir_ + L"sub"));

    const std::wstring readOnly = MakeFile(L"readonly.txt");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0u, DeleteFileOrDefer(U(readOnly)));
    EXPECT_FALSE(Exists(readOnly));
}

// A loaded DLL cannot be deleted but can be moved: it is parked under "_@"
// at once and the parked file is deleted at the next restart.
TEST_F(FileDeleteTest, FileInUseIsParked) {
    const std::wstring module = dir_ + L"loaded.dll";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_VersionOld.dll").c_str(), module.c_str(), FALSE));
    ModuleHandle loaded(LoadLibraryW(module.c_str()));
    ASSERT_TRUE(loaded);
    const std::vector<PendingOperation> before = PendingOperations();

    ASSERT_EQ(0u, DeleteFileOrDefer(U(module)));
    EXPECT_FALSE(Exists(module));
    std::vector<PendingOperation> added = PendingOperations();
    ASSERT_GE(added.size(), before.size());
    added.erase(added.begin(), added.begin() + before.size());
    ASSERT_EQ(1u, added.size());
    const std::wstring parked = added[0].from;
    EXPECT_EQ(L"", added[0].to);
    wchar_t windows[MAX_PATH];
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_EQ(0, _wcsnicmp(parked.c_str(), (std::wstring(windows) + L"\\TEMP\\_@").c_str(),
                           wcslen(windows) + 8))
        << U8(U(parked));
    EXPECT_TRUE(Exists(parked));
    loaded.Reset();
}

// A file held open without sharing cannot even be moved: the move to the
// parking name and the deletion of that name both wait for the restart.
TEST_F(FileDeleteTest, LockedFileGoesAtTheNextRestart) {
    const std::wstring locked = MakeFile(L"locked.txt", "locked");
    {
        UniqueHandle lock(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_TRUE(lock);
        ASSERT_EQ(0u, DeleteFileOrDefer(U(locked)));
        EXPECT_TRUE(Exists(locked));
    }
    const std::vector<PendingOperation> ops = PendingOperationsUnder(dir_);
    ASSERT_EQ(1u, ops.size());
    EXPECT_EQ(locked, ops[0].from);
    const std::wstring parked = ops[0].to;
    EXPECT_FALSE(Exists(parked)) << "the parking file is removed until the restart";

    ASSERT_TRUE(SimulateRestart());
    EXPECT_FALSE(Exists(locked));
    EXPECT_FALSE(Exists(parked));
}

TEST_F(FileDeleteTest, DeleteDirectoryTreeRemovesNestedTrees) {
    const std::wstring root = MakeDir(L"root");
    MakeDir(L"root\\a");
    MakeDir(L"root\\a\\b");
    MakeDir(L"root\\a\\b\\c.d");
    MakeDir(L"root\\empty");
    MakeFile(L"root\\top.txt");
    MakeFile(L"root\\a\\mid.txt");
    MakeFile(L"root\\a\\b\\c.d\\deep.txt");
    const std::wstring readOnly = MakeFile(L"root\\a\\b\\ro.txt");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW((root + L"\\a").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring sibling = MakeFile(L"sibling.txt");

    EXPECT_EQ(0u, DeleteDirectoryTree(U(root)));
    EXPECT_FALSE(Exists(root));
    EXPECT_TRUE(Exists(sibling));
    EXPECT_TRUE(PendingOperationsUnder(dir_).empty());

    // A trailing backslash names the same directory.
    MakeDir(L"again");
    MakeFile(L"again\\f.txt");
    EXPECT_EQ(0u, DeleteDirectoryTree(U(dir_ + L"again\\")));
    EXPECT_FALSE(Exists(dir_ + L"again"));

    EXPECT_EQ(0u, DeleteDirectoryTree(U(dir_ + L"missing")));
}

// An entry that cannot be removed does not stop the walk; the directory
// itself is left to the next restart.
TEST_F(FileDeleteTest, DeleteDirectoryTreeDefersWhatIsLocked) {
    const std::wstring root = MakeDir(L"busy");
    const std::wstring locked = MakeFile(L"busy\\locked.txt");
    MakeDir(L"busy\\sub");
    const std::wstring other = MakeFile(L"busy\\sub\\other.txt");
    {
        UniqueHandle lock(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_TRUE(lock);
        EXPECT_EQ(0u, DeleteDirectoryTree(U(root)));
    }
    EXPECT_FALSE(Exists(other));
    EXPECT_FALSE(Exists(root + L"\\sub"));
    EXPECT_TRUE(Exists(locked));
    const std::vector<PendingOperation> ops = PendingOperationsUnder(root);
    ASSERT_EQ(2u, ops.size());
    EXPECT_EQ(locked, ops[0].from);  // moved to its parking name first
    EXPECT_EQ(root, ops[1].from);    // then the directory deleted
    EXPECT_EQ(L"", ops[1].to);

    ASSERT_TRUE(SimulateRestart());
    EXPECT_FALSE(Exists(root));
}

TEST_F(FileDeleteTest, DeleteDirectoryTreeOnAFileDefersIt) {
    const std::wstring file = MakeFile(L"plain.txt");
    EXPECT_EQ(0u, DeleteDirectoryTree(U(file)));
    EXPECT_TRUE(Exists(file));
    const std::vector<PendingOperation> ops = PendingOperationsUnder(dir_);
    ASSERT_EQ(1u, ops.size());
    EXPECT_EQ(file, ops[0].from);
    EXPECT_EQ(L"", ops[0].to);
}

// The directory that stands in for a link while a LinkStandIn lives.
std::wstring g_standIn;

// The file steps' link test with one directory answered for as a link.
bool IsLinkOrStandIn(const char16_t* path, uint32_t attributes) {
    const std::wstring text(reinterpret_cast<const wchar_t*>(path));
    const bool standIn = !g_standIn.empty() && text.size() >= g_standIn.size() &&
                         _wcsicmp(text.c_str() + text.size() - g_standIn.size(), g_standIn.c_str()) == 0;
    return standIn || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class LinkStandIn {
public:
    explicit LinkStandIn(const std::wstring& directory) {
        g_standIn = directory;
        FileSteps steps = {};
        steps.isLink = IsLinkOrStandIn;
        previous_ = SetFileSteps(steps);
    }
    ~LinkStandIn() {
        SetFileSteps(previous_);
        g_standIn.clear();
    }

private:
    FileSteps previous_;
};

// A directory link inside the tree is removed as a link; what it points at
// lies outside the tree and stays. Wine answers success without making a
// link: there a directory of the tree stands in for it, which the walk's
// link test answers for as Windows answers for a link, and what lies in
// the stand-in must stay as what lies behind a link would.
TEST_F(FileDeleteTest, DeleteDirectoryTreeDoesNotFollowLinks) {
    const std::wstring outside = MakeDir(L"outside");
    const std::wstring kept = MakeFile(L"outside\\kept.txt");
    const std::wstring root = MakeDir(L"tree");
    const std::wstring own = MakeFile(L"tree\\own.txt");
    const std::wstring link = root + L"\\link";
    CreateSymbolicLinkW(link.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    const DWORD linkAttributes = GetFileAttributesW(link.c_str());
    const bool realLink = linkAttributes != INVALID_FILE_ATTRIBUTES &&
                          (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    std::wstring behind = kept;
    std::unique_ptr<LinkStandIn> standIn;
    if (!realLink) {
        ASSERT_TRUE(CreateDirectoryW(link.c_str(), nullptr)) << "no link and no directory in its place";
        behind = MakeFile(L"tree\\link\\behind.txt");
        standIn.reset(new LinkStandIn(link));
    }

    EXPECT_EQ(0u, DeleteDirectoryTree(U(root)));
    EXPECT_FALSE(Exists(own)) << "the tree was not walked";
    EXPECT_TRUE(Exists(behind)) << "the walk went through the link";
    EXPECT_TRUE(Exists(kept));
    if (realLink) {
        EXPECT_FALSE(Exists(root));
    }
}

}  // namespace

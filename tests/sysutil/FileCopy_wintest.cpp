#include <gtest/gtest.h>

#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "sysutil/FileUtils.h"

using namespace systest;

namespace {

class FileCopyTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = W(temp_.WidePath());
        ASSERT_FALSE(dir_.empty());
    }

    // A copy of a built version DLL under the test directory, made unique
    // by text appended after the image (the version resource stays
    // readable).
    std::wstring VersionFile(const wchar_t* built, const std::wstring& name,
                             const std::string& tag) {
        const std::wstring path = dir_ + name;
        std::string bytes = ReadText(BuiltFile(built));
        EXPECT_GT(bytes.size(), 512u) << "build " << U8(U(built));
        EXPECT_TRUE(WriteText(path, bytes + tag));
        return path;
    }

    std::wstring TextFile(const std::wstring& name, const std::string& text) {
        const std::wstring path = dir_ + name;
        EXPECT_TRUE(WriteText(path, text));
        return path;
    }

    static bool EndsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    TempDir temp_;
    std::wstring dir_;
};

// The tests of putting a file in place run twice: with a file as the source
// (CopyFileReplacing) and with its bytes in memory, as the installer writes
// an entry of its package (WriteBytesReplacing). Both must give the same.
class FilePutTest : public FileCopyTest, public testing::WithParamInterface<bool> {
protected:
    ResultCode Put(const std::wstring& source, const std::wstring& target, bool compareVersions) {
        if (!GetParam()) return CopyFileReplacing(U(source), U(target), compareVersions);
        const std::string bytes = ReadText(source);
        return WriteBytesReplacing(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), U(target),
                                   compareVersions);
    }
};

TEST_F(FileCopyTest, ReadFileVersionTakesTheFirstTranslationsText) {
    struct Case {
        const wchar_t* file;
        ResultCode result;
        uint32_t major, minor, build, revision;
    };
    const Case cases[] = {
        {L"zs_VersionOld.dll", 0, 1, 9, 9, 9},
        {L"zs_VersionNew.dll", 0, 2, 0, 0, 0},           // "2, 0, 0, 0"
        {L"zs_VersionNoTranslation.dll", 0, 3, 0, 0, 1},  // English/Unicode assumed
        {L"zs_VersionGerman.dll", 0, 4, 0, 0, 2},         // not the English block
        {L"zs_VersionTagged.dll", ERR_BAD_DATA, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(U(c.file)));
        FileVersion v;
        v.major = 77;
        ASSERT_EQ(c.result, ReadFileVersion(U(BuiltFile(c.file)), v));
        // The same from the file's bytes in memory.
        const std::string bytes = ReadText(BuiltFile(c.file));
        FileVersion m;
        m.major = 77;
        ASSERT_EQ(c.result, ReadImageVersion(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m));
        for (const FileVersion* got : {&v, &m}) {
            if (c.result == 0) {
                EXPECT_EQ(c.major, got->major);
                EXPECT_EQ(c.minor, got->minor);
                EXPECT_EQ(c.build, got->build);
                EXPECT_EQ(c.revision, got->revision);
            } else {
                EXPECT_EQ(77u, got->major);
            }
        }
    }
    const std::string text = "no version here";
    FileVersion m;
    EXPECT_NE(0u, ReadImageVersion(reinterpret_cast<const uint8_t*>(text.data()), text.size(), m));

    FileVersion v;
    EXPECT_NE(0u, ReadFileVersion(U(TextFile(L"plain.txt", "no version here")), v));
    EXPECT_NE(0u, ReadFileVersion(U(dir_ + L"missing.dll"), v));
    EXPECT_EQ(ERR_INVALID_PARAMETER, ReadFileVersion(u"", v));
}

TEST_P(FilePutTest, VersionComparisonKeepsOnlyANewerTarget) {
    struct Case {
        const wchar_t* source;  // built file, or null for a file without version
        const wchar_t* target;
        bool compare;
        bool replaced;
    };
    const Case cases[] = {
        {L"zs_VersionNew.dll", L"zs_VersionOld.dll", true, true},
        {L"zs_VersionOld.dll", L"zs_VersionNew.dll", true, false},
        {L"zs_VersionOld.dll", L"zs_VersionNew.dll", false, true},
        {L"zs_VersionOld.dll", L"zs_VersionOld.dll", true, true},  // equal versions
        {L"zs_VersionOld.dll", L"zs_VersionTagged.dll", true, true},
        {L"zs_VersionOld.dll", nullptr, true, true},
        {nullptr, L"zs_VersionNew.dll", true, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case index " << index);
        const std::wstring n = std::to_wstring(index++);
        const std::wstring source = c.source ? VersionFile(c.source, L"src" + n, "source")
                                             : TextFile(L"src" + n, "source");
        const std::wstring target = c.target ? VersionFile(c.target, L"dst" + n, "target")
                                             : TextFile(L"dst" + n, "target");
        ASSERT_EQ(0u, Put(source, target, c.compare));
        EXPECT_EQ(c.replaced ? "source" : "target", ReadText(target).substr(ReadText(target).size() - 6));
    }
}

TEST_P(FilePutTest, PlainCopiesAndBadTargets) {
    const std::wstring source = TextFile(L"source.txt", "new");

    const std::wstring fresh = dir_ + L"fresh.txt";
    EXPECT_EQ(0u, Put(source, fresh, true));
    EXPECT_EQ("new", ReadText(fresh));
    EXPECT_EQ(0u, Put(source, fresh, false));  // the file there now is replaced
    EXPECT_EQ("new", ReadText(fresh));

    const std::wstring readOnly = TextFile(L"readonly.txt", "old");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0u, Put(source, readOnly, false));
    EXPECT_EQ("new", ReadText(readOnly));
    EXPECT_FALSE(Exists(readOnly + L"_Discard_1"));

    const std::wstring empty = TextFile(L"empty.txt", "");
    EXPECT_EQ(0u, Put(empty, fresh, false));
    EXPECT_EQ("", ReadText(fresh));

    EXPECT_EQ(static_cast<ResultCode>(ERROR_PATH_NOT_FOUND), Put(source, dir_ + L"no\\such\\dir.txt", false));
    const std::wstring sub = dir_ + L"sub";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    EXPECT_EQ(ERR_INVALID_PARAMETER, Put(source, sub, false));
    EXPECT_EQ(ERR_INVALID_PARAMETER, WriteBytesReplacing(nullptr, 0, u"", false));
}

TEST_F(FileCopyTest, PlainCopiesAndBadArguments) {
    const std::wstring source = TextFile(L"source.txt", "new");
    const std::wstring fresh = dir_ + L"fresh.txt";
    EXPECT_EQ(0u, CopyFileReplacing(U(source), U(fresh), true));
    EXPECT_EQ("new", ReadText(fresh));

    EXPECT_EQ(static_cast<ResultCode>(ERROR_FILE_NOT_FOUND),
              CopyFileReplacing(U(dir_ + L"missing.txt"), U(fresh), false));
    EXPECT_EQ(static_cast<ResultCode>(ERROR_PATH_NOT_FOUND),
              CopyFileReplacing(U(source), U(dir_ + L"no\\such\\dir.txt"), false));
    EXPECT_EQ(ERR_INVALID_PARAMETER, CopyFileReplacing(u"", U(fresh), false));
    EXPECT_EQ(ERR_INVALID_PARAMETER, CopyFileReplacing(U(source), u"", false));
    const std::wstring sub = dir_ + L"sub";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    EXPECT_EQ(ERR_INVALID_PARAMETER, CopyFileReplacing(U(sub), U(fresh), false));
    EXPECT_EQ(ERR_INVALID_PARAMETER, CopyFileReplacing(U(source), U(sub), false));
    EXPECT_EQ("new", ReadText(fresh));
}

TEST_P(FilePutTest, RunningExecutableIsEndedBeforeItIsReplaced) {
    const std::wstring target = dir_ + L"Tool.exe";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_proc_helper.exe").c_str(), target.c_str(), FALSE));
    Helper running;
    ASSERT_TRUE(running.Start(target, L"sleep 60000"));
    Sleep(300);
    ASSERT_FALSE(running.WaitEnded(0));

    const std::wstring source = TextFile(L"new-build.bin", "new build");
    std::wstring upperCase = dir_ + L"TOOL.EXE";
    EXPECT_EQ(0u, Put(source, upperCase, false));
    EXPECT_TRUE(running.WaitEnded(5000));
    EXPECT_EQ("new build", ReadText(target));
}

// A target held open without sharing can be neither deleted, moved aside
// nor renamed: the new file waits under the discard name and takes the
// target's place at the next restart.
TEST_P(FilePutTest, LockedTargetIsReplacedAtTheNextRestart) {
    const std::wstring source = TextFile(L"source.dll", "new");
    const std::wstring target = TextFile(L"locked.dll", "old");
    TextFile(L"locked.dll_Discard_1", "an earlier discard");
    const std::wstring discard = target + L"_Discard_2";
    {
        UniqueHandle lock(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_TRUE(lock);
        ASSERT_EQ(0u, Put(source, target, false));
    }
    EXPECT_EQ("old", ReadText(target));
    EXPECT_EQ("new", ReadText(discard));

    // Recorded in this order: the target parked, the parked file deleted,
    // the target deleted, the new file moved onto the target name.
    const std::vector<PendingOperation> ops = PendingOperationsUnder(dir_);
    ASSERT_EQ(3u, ops.size());
    EXPECT_EQ(target, ops[0].from);
    const std::wstring parked = ops[0].to;
    EXPECT_NE(std::wstring::npos, parked.find(L"\\_@")) << U8(U(parked));
    EXPECT_EQ(target, ops[1].from);
    EXPECT_EQ(L"", ops[1].to);
    EXPECT_EQ(discard, ops[2].from);
    EXPECT_EQ(target, ops[2].to);
    bool parkedDeletion = false;
    for (const PendingOperation& op : PendingOperations())
        parkedDeletion = parkedDeletion || (op.from == parked && op.to.empty());
    EXPECT_TRUE(parkedDeletion);

    ASSERT_TRUE(SimulateRestart());
    EXPECT_EQ("new", ReadText(target));
    EXPECT_FALSE(Exists(discard));
    EXPECT_FALSE(Exists(parked));
    EXPECT_TRUE(PendingOperationsUnder(dir_).empty());
}

// A loaded DLL cannot be deleted; when it cannot be parked either (the
// parking place lies on another volume), it is renamed to the discard name
// and the new file written at once. The Unix shared-memory directory is such
// a volume under Wine.
TEST_P(FilePutTest, InUseTargetIsRenamedToTheDiscardName) {
    const std::wstring volume = L"Z:\\dev\\shm\\";
    wchar_t unique[64];
    _snwprintf(unique, 64, L"zs-discard-%lu\\", GetCurrentProcessId());
    const std::wstring dir = volume + unique;
    if (!CreateDirectoryW(dir.c_str(), nullptr)) GTEST_SKIP() << "no second volume here";
    struct Cleanup {
        std::wstring dir;
        ~Cleanup() { DeleteDirectoryTree(U(dir)); }
    } cleanup{dir};
    {
        // The precondition: moving from there to the drive's root fails.
        const std::wstring probe = dir + L"probe";
        ASSERT_TRUE(WriteText(probe, "x"));
        if (MoveFileExW(probe.c_str(), L"Z:\\zs-probe", 0)) {
            DeleteFileW(L"Z:\\zs-probe");
            GTEST_SKIP() << "the directory lies on the root's volume";
        }
    }
    const std::wstring target = dir + L"module.dll";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_VersionOld.dll").c_str(), target.c_str(), FALSE));
    const std::wstring source = TextFile(L"module-new.dll", "new module");
    ModuleHandle loaded(LoadLibraryW(target.c_str()));
    ASSERT_TRUE(loaded);

    ASSERT_EQ(0u, Put(source, target, false));
    EXPECT_EQ("new module", ReadText(target));
    const std::wstring discard = target + L"_Discard_1";
    EXPECT_TRUE(Exists(discard));
    bool deletionRecorded = false;
    for (const PendingOperation& op : PendingOperationsUnder(dir))
        deletionRecorded = deletionRecorded || (op.from == discard && op.to.empty());
    EXPECT_TRUE(deletionRecorded);
    loaded.Reset();
}

INSTANTIATE_TEST_SUITE_P(Sources, FilePutTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "FromBytes" : "FromFile";
                         });

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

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

    // The side files beside `target` whose name goes on with `tag`
    // ("_New_", "_Discard_"), each checked to end in eight random
    // hexadecimal digits.
    static std::vector<std::wstring> SideFiles(const std::wstring& target, const std::wstring& tag) {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((target + tag + L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return found;
        const std::wstring dir = target.substr(0, target.find_last_of(L'\\') + 1);
        do {
            const std::wstring path = dir + data.cFileName;
            const std::wstring digits = path.substr(target.size() + tag.size());
            EXPECT_EQ(8u, digits.size()) << U8(U(path));
            EXPECT_EQ(std::wstring::npos, digits.find_first_not_of(L"0123456789ABCDEF")) << U8(U(path));
            found.push_back(path);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return found;
    }
    static bool NoSideFiles(const std::wstring& target) {
        return SideFiles(target, L"_New_").empty() && SideFiles(target, L"_Discard_").empty();
    }

    static bool EndsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    TempDir temp_;
    std::wstring dir_;
};

// Bytes handed over in small pieces, as an entry of a compressed package is.
class StringPieces : public PieceSource {
public:
    explicit StringPieces(const std::string& bytes) : bytes_(bytes) {}
    bool Pieces(const std::function<bool(const uint8_t*, size_t)>& piece) const override {
        for (size_t at = 0; at < bytes_.size(); at += 1000)
            if (!piece(reinterpret_cast<const uint8_t*>(bytes_.data()) + at, std::min<size_t>(1000, bytes_.size() - at)))
                return false;
        return true;
    }

private:
    const std::string& bytes_;
};

// The tests of putting a file in place run three times: with a file as the
// source (CopyFileReplacing), with its bytes in memory, as the installer
// writes an entry of its package (WriteBytesReplacing), and with its bytes
// in pieces, as it writes an entry of a compressed package
// (WritePiecesReplacing). All must give the same.
enum class PutSource { File, Bytes, Pieces };

class FilePutTest : public FileCopyTest, public testing::WithParamInterface<PutSource> {
protected:
    ResultCode Put(const std::wstring& source, const std::wstring& target, bool compareVersions) {
        if (GetParam() == PutSource::File) return CopyFileReplacing(U(source), U(target), compareVersions);
        const std::string bytes = ReadText(source);
        if (GetParam() == PutSource::Pieces) return WritePiecesReplacing(StringPieces(bytes), U(target), compareVersions);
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
    EXPECT_TRUE(NoSideFiles(readOnly));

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
    EXPECT_TRUE(running.WaitEnded(EndedProcessWait()));
    EXPECT_EQ("new build", ReadText(target));
}

// A target held open without sharing can be neither replaced nor renamed:
// it stays as it is, and the new file, complete under "<target>_New_<hex>",
// takes its place at the next restart. A file of that form there already
// (a left-over, or one another program put there) is not touched.
TEST_P(FilePutTest, LockedTargetIsReplacedAtTheNextRestart) {
    const std::wstring source = TextFile(L"source.dll", "new");
    const std::wstring target = TextFile(L"locked.dll", "old");
    const std::wstring earlier = TextFile(L"locked.dll_New_00000001", "an earlier update");
    {
        UniqueHandle lock(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_TRUE(lock);
        ASSERT_EQ(0u, Put(source, target, false));
    }
    EXPECT_EQ("old", ReadText(target));
    EXPECT_EQ("an earlier update", ReadText(earlier));
    std::vector<std::wstring> staged = SideFiles(target, L"_New_");
    staged.erase(std::remove(staged.begin(), staged.end(), earlier), staged.end());
    ASSERT_EQ(1u, staged.size());
    EXPECT_EQ("new", ReadText(staged[0]));
    EXPECT_TRUE(SideFiles(target, L"_Discard_").empty());

    // One operation: the new file moved onto the target's name.
    const std::vector<PendingOperation> ops = PendingOperationsUnder(dir_);
    ASSERT_EQ(1u, ops.size());
    EXPECT_EQ(staged[0], ops[0].from);
    EXPECT_EQ(target, ops[0].to);

    ASSERT_TRUE(SimulateRestart());
    EXPECT_EQ("new", ReadText(target));
    EXPECT_FALSE(Exists(staged[0]));
    EXPECT_TRUE(PendingOperationsUnder(dir_).empty());
}

// File steps of a test, put back when the owner goes.
class StepsScope {
public:
    explicit StepsScope(const FileSteps& steps) : previous_(SetFileSteps(steps)) {}
    ~StepsScope() { SetFileSteps(previous_); }

private:
    FileSteps previous_;
};

ResultCode DiskFullCopy(const char16_t*, const char16_t*, bool) { return ERROR_DISK_FULL; }

// A copy that fails is the result, and whatever the target was (missing,
// free, held open, running) it stays as it was: nothing is renamed,
// nothing is left for the next restart.
TEST_F(FileCopyTest, FailedCopyKeepsTheOldFile) {
    const std::wstring source = TextFile(L"source.bin", "new");
    StepsScope steps({DiskFullCopy, nullptr, nullptr});

    const std::wstring missing = dir_ + L"missing.bin";
    EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL), CopyFileReplacing(U(source), U(missing), false));
    EXPECT_FALSE(Exists(missing));

    const std::wstring target = TextFile(L"target.bin", "old");
    EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL), CopyFileReplacing(U(source), U(target), false));
    EXPECT_EQ("old", ReadText(target));

    const std::wstring locked = TextFile(L"locked.bin", "old");
    {
        UniqueHandle lock(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_TRUE(lock);
        EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL), CopyFileReplacing(U(source), U(locked), false));
    }
    EXPECT_EQ("old", ReadText(locked));

    const std::wstring tool = dir_ + L"Tool.exe";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_proc_helper.exe").c_str(), tool.c_str(), FALSE));
    Helper running;
    ASSERT_TRUE(running.Start(tool, L"sleep 60000"));
    EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL), CopyFileReplacing(U(source), U(tool), false));
    EXPECT_FALSE(running.WaitEnded(0));

    for (const std::wstring& path : {target, locked, tool}) EXPECT_TRUE(NoSideFiles(path)) << U8(U(path));
    EXPECT_TRUE(PendingOperationsUnder(dir_).empty());
}

// What the tests of the sharing retry hold: a file opened without sharing,
// let go at the first wait between two tries.
UniqueHandle g_holder;
int g_waits = 0;
void ReleaseAtFirstWait(uint32_t milliseconds) {
    EXPECT_EQ(kSharingRetryMilliseconds, milliseconds);
    if (++g_waits == 1) g_holder.Reset();
}

// A program that holds a file for a moment (a virus scanner looking at a
// fresh file) and lets it go within the tries leaves nothing for the next
// restart, whether the file is replaced or deleted.
TEST_F(FileCopyTest, SharingViolationReleasedWithinTheTriesNeedsNoRestart) {
    const std::wstring source = TextFile(L"source.bin", "new");
    StepsScope steps({nullptr, ReleaseAtFirstWait, nullptr});
    struct Case {
        const char* what;
        ResultCode (*operation)(const std::wstring& source, const std::wstring& target);
        const char* after;  // the target's text afterwards; null: deleted
    } cases[] = {
        {"replace",
         [](const std::wstring& from, const std::wstring& to) { return CopyFileReplacing(U(from), U(to), false); },
         "new"},
        {"delete", [](const std::wstring&, const std::wstring& to) { return DeleteFileOrDefer(U(to)); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring target = TextFile(std::wstring(L"held-") + (c.after ? L"r" : L"d") + L".bin", "old");
        g_holder.Reset(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(g_holder);
        g_waits = 0;
        EXPECT_EQ(0u, c.operation(source, target));
        EXPECT_EQ(1, g_waits);
        EXPECT_FALSE(g_holder);
        if (c.after) {
            EXPECT_EQ(c.after, ReadText(target));
        } else {
            EXPECT_FALSE(Exists(target));
        }
        EXPECT_TRUE(NoSideFiles(target));
    }
    EXPECT_TRUE(PendingOperationsUnder(dir_).empty());
}

// A loaded DLL cannot be deleted; when it cannot be parked either (the
// parking place lies on another volume), it is renamed to a discard name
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
    const std::vector<std::wstring> discards = SideFiles(target, L"_Discard_");
    ASSERT_EQ(1u, discards.size());
    const std::wstring discard = discards[0];
    bool deletionRecorded = false;
    for (const PendingOperation& op : PendingOperationsUnder(dir))
        deletionRecorded = deletionRecorded || (op.from == discard && op.to.empty());
    EXPECT_TRUE(deletionRecorded);
    loaded.Reset();
}

// The renames of a swap, failed for the tests below: every rename onto the
// target (the new file going in, the old one coming back) when
// g_failMovesBack, else only those of the new file. The renames the next
// restart carries out are not among them.
std::u16string g_swapTarget;
bool g_failMovesBack = false;
int g_failedMoves = 0;
ResultCode FailingMove(const char16_t* from, const char16_t* to, uint32_t flags) {
    const std::u16string source = from;
    const bool ontoTarget = to == g_swapTarget;
    const bool isNew = source.find(u"_New_") != std::u16string::npos;
    if (ontoTarget && (isNew || g_failMovesBack)) {
        ++g_failedMoves;
        return ERROR_ACCESS_DENIED;
    }
    return MoveFileExW(reinterpret_cast<const wchar_t*>(from), reinterpret_cast<const wchar_t*>(to), flags)
               ? RESULT_OK
               : GetLastError();
}
void NoWait(uint32_t) {}

// A swap that fails half-way never leaves the target's name empty nor loses
// the new file. When the old file can go back, it does, with its
// attributes, and the error is the result. When it cannot, a copy of it
// holds the name and the new file replaces it at the next restart.
TEST_F(FileCopyTest, FailedSwapKeepsAFileAtTheTarget) {
    const std::wstring source = TextFile(L"source.bin", "new");
    StepsScope steps({nullptr, NoWait, FailingMove});
    for (const bool failBack : {false, true}) {
        SCOPED_TRACE(failBack ? "the old file cannot go back" : "the old file goes back");
        const std::wstring target = TextFile(failBack ? L"stuck.bin" : L"back.bin", "old");
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        g_swapTarget = U(target);
        g_failMovesBack = failBack;
        g_failedMoves = 0;

        const ResultCode rc = CopyFileReplacing(U(source), U(target), false);
        EXPECT_GT(g_failedMoves, 1) << "the swap did not come to its second rename";
        EXPECT_EQ("old", ReadText(target));
        if (!failBack) {
            EXPECT_EQ(static_cast<ResultCode>(ERROR_ACCESS_DENIED), rc);
            EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                      GetFileAttributesW(target.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
            EXPECT_TRUE(NoSideFiles(target));
            EXPECT_TRUE(PendingOperationsUnder(dir_).empty());
            continue;
        }
        EXPECT_EQ(0u, rc);
        const std::vector<std::wstring> staged = SideFiles(target, L"_New_");
        const std::vector<std::wstring> discard = SideFiles(target, L"_Discard_");
        ASSERT_EQ(1u, staged.size());
        ASSERT_EQ(1u, discard.size());
        EXPECT_EQ("new", ReadText(staged[0]));
        EXPECT_EQ("old", ReadText(discard[0]));
        // The new file onto the target, then the old one deleted.
        const std::vector<PendingOperation> ops = PendingOperationsUnder(dir_);
        ASSERT_EQ(2u, ops.size());
        EXPECT_EQ(staged[0], ops[0].from);
        EXPECT_EQ(target, ops[0].to);
        EXPECT_EQ(discard[0], ops[1].from);
        EXPECT_TRUE(ops[1].to.empty());

        ASSERT_TRUE(SimulateRestart());
        EXPECT_EQ("new", ReadText(target));
        EXPECT_TRUE(NoSideFiles(target));
        EXPECT_TRUE(PendingOperationsUnder(dir_).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, FilePutTest, testing::Values(PutSource::File, PutSource::Bytes, PutSource::Pieces),
                         [](const testing::TestParamInfo<PutSource>& info) {
                             return info.param == PutSource::File    ? "FromFile"
                                    : info.param == PutSource::Bytes ? "FromBytes"
                                                                     : "FromPieces";
                         });

}  // namespace

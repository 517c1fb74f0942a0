// Temporary items under Wine: names from the system's random source, never
// a planted one, the protected DACL read back, and the sweep of what killed
// runs left behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "sysutil/StaleTemporaryItems.h"
#include "sysutil/TemporaryItems.h"

using namespace systest;

namespace {

std::u16string PackageName(const std::u16string& dir, uint32_t number) {
    wchar_t text[32];
    wsprintfW(text, L"ZerpaneV2Package_%08X\\", number);
    return dir + U(text);
}

std::u16string CopyName(const std::u16string& dir, uint32_t number) {
    wchar_t text[32];
    wsprintfW(text, L"Uninstallation_%08X.exe", number);
    return dir + U(text);
}

std::vector<uint32_t> g_draws;
size_t g_drawn = 0;
uint32_t PlantedDraw() {
    ++g_drawn;
    return g_draws[g_drawn - 1 < g_draws.size() ? g_drawn - 1 : g_draws.size() - 1];
}

void Plant(std::vector<uint32_t> draws) {
    g_draws = std::move(draws);
    g_drawn = 0;
}

TEST(TemporaryItems, NamesComeFromTheSystemsRandomSource) {
    TempDir temp;
    std::set<std::u16string> names;
    for (int i = 0; i < 4; ++i) {
        std::u16string created;
        ASSERT_EQ(RESULT_OK, CreateTemporaryItem(TemporaryItemKind::Directory, temp.WidePath(), PackageName,
                                                 nullptr, created));
        EXPECT_TRUE(std::regex_search(U8(created), std::regex("\\\\ZerpaneV2Package_[0-9A-F]{8}\\\\$")))
            << U8(created);
        names.insert(created);
    }
    // Four draws in the same second, four names: nothing comes from the
    // clock.
    EXPECT_EQ(4u, names.size());
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(DrawSystemRandom(a));
    ASSERT_TRUE(DrawSystemRandom(b));
    EXPECT_NE(a, b);
}

TEST(TemporaryItems, APlantedNameIsNeverTaken) {
    TempDir temp;
    const std::u16string dir = temp.WidePath();
    struct Case {
        const char* what;
        TemporaryItemKind kind;
        TemporaryNameFormat format;
        bool plantDirectory;
    } cases[] = {
        {"directory over a planted file", TemporaryItemKind::Directory, PackageName, false},
        {"directory over a planted directory", TemporaryItemKind::Directory, PackageName, true},
        {"file over a planted file", TemporaryItemKind::File, CopyName, false},
        {"file over a planted directory", TemporaryItemKind::File, CopyName, true},
    };
    uint32_t number = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t planted = number++, free = number++;
        std::u16string plantedPath = c.format(dir, planted);
        if (plantedPath.back() == u'\\') plantedPath.pop_back();
        if (c.plantDirectory) {
            ASSERT_TRUE(CreateDirectoryW(W(plantedPath).c_str(), nullptr));
        } else {
            ASSERT_TRUE(WriteText(W(plantedPath), "planted"));
        }
        // The first draw (twice) names the planted item; the third is free.
        Plant({planted, planted, free});
        std::u16string created;
        ASSERT_EQ(RESULT_OK, CreateTemporaryItem(c.kind, dir, c.format, PlantedDraw, created));
        EXPECT_EQ(U8(c.format(dir, free)), U8(created));
        EXPECT_EQ(3u, g_drawn);
        if (c.plantDirectory) {
            const DWORD attributes = GetFileAttributesW(W(plantedPath).c_str());
            EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
        } else {
            EXPECT_EQ("planted", ReadText(W(plantedPath)));
        }
    }

    // Every draw taken: a failure after a few draws, not a spin.
    Plant({0x100});
    std::u16string created;
    EXPECT_EQ(ERR_FAILED, CreateTemporaryItem(TemporaryItemKind::Directory, dir, PackageName, PlantedDraw, created));
    EXPECT_LE(g_drawn, 16u);
    // A directory that does not exist fails at once with the system's error.
    Plant({0x200});
    const ResultCode rc =
        CreateTemporaryItem(TemporaryItemKind::File, dir + u"no\\such\\", CopyName, PlantedDraw, created);
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, rc);
    EXPECT_EQ(1u, g_drawn);
}

// The SIDs and inheritance flags of a DACL read back from `path`, and
// whether it is protected.
struct ReadDacl {
    bool read = false;
    bool isProtected = false;
    std::set<std::wstring> sids;
    std::vector<BYTE> aceFlags;
    bool allAllowed = true;
};

ReadDacl DaclOf(PSECURITY_DESCRIPTOR descriptor) {
    ReadDacl out;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl)
        return out;
    out.isProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            out.allAllowed = false;
            continue;
        }
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<PSID>(&ace->SidStart), &text)) {
            out.sids.insert(text);
            LocalFree(text);
        }
        out.aceFlags.push_back(header->AceFlags);
    }
    out.read = true;
    return out;
}

std::wstring ProcessUserSidText() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return L"";
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return L"";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return L"";
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

TEST(TemporaryItems, ElevatedItemsHaveAProtectedDaclOfTheirOwn) {
    // Wine runs every process with the Administrators' rights. Its file
    // system keeps no descriptor of a file (8.0 answers one made from the
    // Unix mode), so what is checked is the descriptor every creation is
    // handed, read back through the same calls.
    ASSERT_TRUE(ProtectsTemporaryItems());
    const std::set<std::wstring> expected = {L"S-1-5-18", L"S-1-5-32-544", ProcessUserSidText()};
    for (TemporaryItemKind kind : {TemporaryItemKind::Directory, TemporaryItemKind::File}) {
        const bool directory = kind == TemporaryItemKind::Directory;
        SCOPED_TRACE(directory ? "directory" : "file");
        LocalMemory descriptor;
        ASSERT_TRUE(ProtectedItemDescriptor(kind, descriptor));
        const ReadDacl dacl = DaclOf(descriptor.Get());
        ASSERT_TRUE(dacl.read);
        EXPECT_TRUE(dacl.isProtected);
        EXPECT_TRUE(dacl.allAllowed);
        EXPECT_EQ(expected, dacl.sids);
        const BYTE inherit = directory ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
        for (BYTE flags : dacl.aceFlags) EXPECT_EQ(inherit, flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor.Get(), &owner, &defaulted));
        wchar_t* ownerText = nullptr;
        ASSERT_TRUE(owner && ConvertSidToStringSidW(owner, &ownerText));
        EXPECT_EQ(ProcessUserSidText(), std::wstring(ownerText));
        LocalFree(ownerText);
    }

    // The system takes it: both kinds are created with it.
    TempDir temp;
    std::u16string dir, file;
    EXPECT_EQ(RESULT_OK, CreateTemporaryItem(TemporaryItemKind::Directory, temp.WidePath(), PackageName, nullptr, dir));
    EXPECT_EQ(RESULT_OK, CreateTemporaryItem(TemporaryItemKind::File, temp.WidePath(), CopyName, nullptr, file));
    // The default log's way: one name, a new file only, never through a
    // planted one.
    UniqueHandle handle;
    EXPECT_EQ(ERROR_FILE_EXISTS, CreateFreshFile(file, GENERIC_WRITE, 0, handle));
    EXPECT_FALSE(handle);
}

// ---- the sweep ------------------------------------------------------------

std::vector<std::u16string> g_removed;
void NoteRemoved(const std::u16string& path) { g_removed.push_back(path); }

// A package directory as a session leaves it: the lock and a file.
std::wstring MakePackageDir(const std::wstring& temp, const wchar_t* name, bool lock) {
    const std::wstring dir = temp + name + L"\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    WriteText(dir + L"SetupScript.xml", "<Config/>");
    if (lock) {
        UniqueHandle held;
        LockTemporaryDirectory(U(dir), held);
    }
    return dir;
}

bool HeldByOthers(const std::wstring& path) {
    UniqueHandle probe(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

TEST(StaleTemporaryItems, OnlyWhatNoLivingRunHoldsIsRemoved) {
    TempDir tempDir;
    const std::wstring temp = W(tempDir.WidePath());

    // A run that was killed: its lock is there but no one holds it.
    const std::wstring dead = MakePackageDir(temp, L"ZerpaneV2Package_0000DEAD", true);
    // A run that lives in this process, and one in another process that is
    // then killed.
    const std::wstring live = MakePackageDir(temp, L"ZerpaneV2Package_00001111", false);
    UniqueHandle liveLock;
    ASSERT_EQ(RESULT_OK, LockTemporaryDirectory(U(live), liveLock));
    const std::wstring other = MakePackageDir(temp, L"ZerpaneV2Package_00002222", true);
    Helper holder;
    ASSERT_TRUE(holder.Start(BuiltFile(L"zs_proc_helper.exe"),
                             L"hold \"" + other + W(TEMPORARY_SESSION_LOCK_NAME) + L"\" 60000"));
    ASSERT_TRUE(WaitFor([&] { return HeldByOthers(other + W(TEMPORARY_SESSION_LOCK_NAME)); }, 120000));
    // No lock: a run making its directory this instant, or an old engine's
    // directory (old enough to go).
    const std::wstring young = MakePackageDir(temp, L"ZerpaneV2Package_00003333", false);
    const std::wstring old = MakePackageDir(temp, L"ZerpaneV2Package_00004444", false);
    {
        UniqueHandle handle(CreateFileW(old.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(handle);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t;
        t.LowPart = now.dwLowDateTime;
        t.HighPart = now.dwHighDateTime;
        t.QuadPart -= 3600ULL * 10000000;  // an hour ago
        FILETIME then = {t.LowPart, t.HighPart};
        ASSERT_TRUE(SetFileTime(handle.Get(), &then, &then, &then));
    }
    // Look-alikes that are not ours.
    CreateDirectoryW((temp + L"ZerpaneV2Package_123").c_str(), nullptr);
    WriteText(temp + L"ZerpaneV2Package_00005555", "a file at a directory's name");
    WriteText(temp + L"Uninstallation_0000000G.exe", "not a number");
    // A copy left by a killed uninstaller, an empty parking reservation.
    const std::wstring leftCopy = temp + L"Uninstallation_0000AAAA.exe";
    const std::wstring reservation = temp + L"Uninstallation_0000BBBB.exe";
    WriteText(leftCopy, "MZ");
    WriteText(reservation, "");

    // While an uninstaller's copy runs, its reservations may be waiting to
    // be used: no copy or parking place is touched, running or not.
    const std::wstring running = temp + L"Uninstallation_0000CCCC.exe";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_proc_helper.exe").c_str(), running.c_str(), FALSE));
    Helper copy;
    ASSERT_TRUE(copy.Start(running, L"sleep 60000"));

    g_removed.clear();
    SweepStaleTemporaryItems(U(temp), NoteRemoved);
    std::set<std::wstring> removed;
    for (const auto& path : g_removed) removed.insert(W(path));
    EXPECT_EQ((std::set<std::wstring>{dead.substr(0, dead.size() - 1), old.substr(0, old.size() - 1)}), removed);
    EXPECT_FALSE(Exists(dead));
    EXPECT_FALSE(Exists(old));
    for (const std::wstring& kept : {live + L"SetupScript.xml", other + L"SetupScript.xml", young + L"SetupScript.xml",
                                     temp + L"ZerpaneV2Package_123", temp + L"ZerpaneV2Package_00005555",
                                     temp + L"Uninstallation_0000000G.exe", leftCopy, reservation, running})
        EXPECT_TRUE(Exists(kept)) << U8(U(kept));

    // The other run is killed; the uninstaller's copy ends: both are free
    // to go now, and a living run still keeps its directory.
    for (Helper* helper : {&holder, &copy}) {
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, helper->Id()));
        ASSERT_TRUE(process);
        TerminateProcess(process.Get(), 1);
        ASSERT_TRUE(helper->WaitEnded(30000));
    }
    g_removed.clear();
    ASSERT_TRUE(WaitFor(
        [&] {
            SweepStaleTemporaryItems(U(temp), NoteRemoved);
            return !Exists(running);
        },
        30000));
    EXPECT_FALSE(Exists(other));
    EXPECT_FALSE(Exists(leftCopy));
    EXPECT_FALSE(Exists(reservation));
    EXPECT_TRUE(Exists(live + L"SetupScript.xml"));
    EXPECT_TRUE(Exists(young + L"SetupScript.xml"));
    EXPECT_TRUE(Exists(temp + L"Uninstallation_0000000G.exe"));
}

}  // namespace

// The product's uninstall entry, written by the engine at the end of a run
// inside its transaction (in the hive of the run's scope), and what the
// installed version decides before a run: real registry, real files, real
// runs of the controller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ControllerTest.h"
#include "app/InstallRecordStore.h"
#include "app/UninstallEntryStore.h"
#include "sysutil/RegistryOps.h"

using namespace ctltest;

namespace {

constexpr char16_t kProduct[] = u"{ZS-UNINSTALL-ENTRY}";

// A value of the product's entry under `root` as text ("sz:..." or
// "dword:n"), or "<absent>".
std::string EntryValue(HKEY root, const char* name) {
    const std::wstring key = W(U8(UninstallEntryKeyPath(kProduct)));
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) return "<absent>";
    wchar_t data[1024] = {};
    DWORD type = 0, size = sizeof(data) - sizeof(wchar_t);
    const LONG rc = RegQueryValueExW(opened, W(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    if (rc != ERROR_SUCCESS) return "<absent>";
    if (type == REG_DWORD) {
        DWORD number = 0;
        std::memcpy(&number, data, sizeof(number));
        return "dword:" + std::to_string(number);
    }
    std::wstring text(data);
    return "sz:" + U8(std::u16string(text.begin(), text.end()));
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::string x, y;
    return ReadFileBytes(a, x) && ReadFileBytes(b, y) && x == y;
}

std::string OwnImage() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring w(path);
    return U8(std::u16string(w.begin(), w.end()));
}

class UninstallEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Seams() = SeamLog();
        ASSERT_FALSE(dir.Path().empty());
        Clean();
    }
    void TearDown() override { Clean(); }
    void Clean() {
        DeleteInstallRecord(kProduct, RUN_SCOPE_MACHINE);
        DeleteInstallRecord(kProduct, RUN_SCOPE_USER);
        DeleteUninstallEntry(HKEY_LOCAL_MACHINE, kProduct);
        DeleteUninstallEntry(HKEY_CURRENT_USER, kProduct);
    }

    // A controller of `version` whose install list copies `files` (name
    // and bytes) into $(D)App, then runs `more`; `setupInfo` adds to
    // SetupInfo.
    void Load(SetupController& controller, const std::string& version,
              const std::vector<std::pair<std::string, std::string>>& files, const std::string& more = "",
              const std::string& setupInfo = "") {
        UseTestSeams(controller);
        std::string install;
        for (const auto& file : files) {
            EXPECT_TRUE(WriteFileBytes(dir.Path() + file.first, file.second));
            install += "<File Src=\"$(D)" + file.first + "\" Dest=\"$(D)App\\" + file.first + "\"/>";
        }
        const std::string text = ScriptText(
            "<ProductCode>" + U8(kProduct) + "</ProductCode><ProductName>Hello</ProductName>"
            "<Publisher>Pelmora</Publisher><Version>" + version + "</Version>"
            "<InstallDir>" + dir.Path() + "App</InstallDir><D>" + dir.Path() + "</D>" + setupInfo,
            "<ActionDescString><File><en_us>Copy $[src]</en_us></File>"
            "<AddRegister><en_us>Write $[path]</en_us></AddRegister></ActionDescString>"
            "<Action name=\"Insall\">" + install + more + "</Action><Action name=\"Uninstall\"></Action>");
        SetupScript& script = controller.Script();
        ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(script.SetFolderVariables(dir.Path().c_str()));
        ASSERT_EQ(0u, script.Resolve());
        controller.Context().productCode = EncodedString::FromWide(kProduct, 65001);
        controller.Context().productName = EncodedString::FromWide(u"Hello", 65001);
        controller.Context().publisher = EncodedString::FromWide(u"Pelmora", 65001);
        FileVersion parsed;
        ASSERT_TRUE(ParseVersionText(U16(version).c_str(), parsed));
        controller.Context().version = parsed;
        controller.Context().installDir = EncodedString::FromWide(U16(dir.Path() + "App").c_str(), 65001);
    }
    int Run(SetupController& controller, int32_t mode, bool silent = true, bool allowDowngrade = false) {
        controller.SetRunMode(mode);
        controller.SetSilent(silent ? 1 : 0);
        CommandLineSwitches switches;
        switches.silent = silent;
        switches.runMode = mode;
        switches.allowDowngrade = allowDowngrade;
        controller.SetSwitches(switches);
        return controller.RunActionList(nullptr, nullptr);
    }
    std::string App(const std::string& name = "") { return dir.Path() + "App" + (name.empty() ? "" : "\\" + name); }

    TempDir dir;
};

// A per-machine install: every value in HKEY_LOCAL_MACHINE's 32-bit view,
// none under HKEY_CURRENT_USER; the run installed no uninstaller, so the
// engine put its own image there and the entry names it; EstimatedSize
// counts every installed file (the uninstaller too), rounded up.
TEST_F(UninstallEntryTest, MachineInstallWritesTheEntryWithTheEnginesUninstaller) {
    SetupController controller;
    Load(controller, "6,2,3,11", {{"a.txt", std::string(1500, 'a')}, {"b.txt", "b"}});
    ASSERT_EQ(1, Run(controller, RUN_MODE_INSTALL)) << controller.LastRunResult();
    const std::string uninstaller = App("uninstall.exe");
    ASSERT_TRUE(SameBytes(OwnImage(), uninstaller)) << "the engine's image is not the uninstaller";
    WIN32_FILE_ATTRIBUTE_DATA image = {};
    ASSERT_TRUE(GetFileAttributesExW(W(uninstaller).c_str(), GetFileExInfoStandard, &image));
    const uint64_t bytes = 1500 + 1 + image.nFileSizeLow;
    const HKEY m = HKEY_LOCAL_MACHINE;
    EXPECT_EQ("sz:Hello", EntryValue(m, "DisplayName"));
    EXPECT_EQ("sz:6,2,3,11", EntryValue(m, "DisplayVersion"));
    EXPECT_EQ("sz:Pelmora", EntryValue(m, "Publisher"));
    EXPECT_EQ("sz:" + App(), EntryValue(m, "InstallLocation"));
    EXPECT_EQ("sz:\"" + uninstaller + "\"", EntryValue(m, "UninstallString"));
    EXPECT_EQ("sz:\"" + uninstaller + "\" /S", EntryValue(m, "QuietUninstallString"));
    EXPECT_EQ("sz:" + uninstaller, EntryValue(m, "DisplayIcon"));
    EXPECT_EQ("dword:" + std::to_string((bytes + 1023) / 1024), EntryValue(m, "EstimatedSize"));
    EXPECT_EQ("dword:1", EntryValue(m, "NoModify"));
    EXPECT_EQ("dword:1", EntryValue(m, "NoRepair"));
    EXPECT_EQ("<absent>", EntryValue(m, "ModifyPath"));
    const std::string date = EntryValue(m, "InstallDate");
    EXPECT_EQ(11u, date.size()) << date;
    EXPECT_EQ(0u, date.find("sz:20")) << date;
    EXPECT_EQ("<absent>", EntryValue(HKEY_CURRENT_USER, "DisplayName"));

    // The uninstaller belongs to the installation: the record has it, and
    // a second install (a repair of the same version) keeps it.
    InstallRecord record;
    ASSERT_EQ(0u, ReadInstallRecord(kProduct, RUN_SCOPE_MACHINE, record));
    EXPECT_EQ(3u, record.files.size());
    ASSERT_EQ(1, Run(controller, RUN_MODE_INSTALL)) << controller.LastRunResult();
    EXPECT_TRUE(SameBytes(OwnImage(), uninstaller));

    // The uninstall takes the entry away with the installation.
    ASSERT_EQ(1, Run(controller, RUN_MODE_UNINSTALL)) << controller.LastRunResult();
    EXPECT_EQ("<absent>", EntryValue(m, "DisplayName"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(W(uninstaller).c_str()));
}

// A per-user install writes under HKEY_CURRENT_USER only. Its own
// uninstaller (in the directory, preferred to one further down) is named;
// the engine copies nothing. A product that allows repair gets ModifyPath.
// Values a script wrote into the entry are overwritten by the engine's.
TEST_F(UninstallEntryTest, UserInstallWithItsOwnUninstallerAndRepair) {
    SetupController controller;
    ASSERT_TRUE(CreateDirectoryW(W(dir.Path() + "sub").c_str(), nullptr));
    Load(controller, "1.0.0.0", {{"sub\\uninstall.exe", "deep"}, {"Hello-Uninstall.exe", "mine"}},
         "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
         "Uninstall\\" + U8(kProduct) + "\" ValueName=\"DisplayName\" ValueType=\"REG_SZ\" ValueData=\"Old\"/>",
         "<AllowRepair>true</AllowRepair><DisplayIcon>$(D)App\\hello.exe,0</DisplayIcon>");
    ASSERT_TRUE(CreateDirectoryW(W(App()).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(W(App("sub")).c_str(), nullptr));
    controller.Context().scope = RUN_SCOPE_USER;
    ASSERT_EQ(1, Run(controller, RUN_MODE_INSTALL)) << controller.LastRunResult();
    const std::string uninstaller = App("Hello-Uninstall.exe");
    const HKEY u = HKEY_CURRENT_USER;
    EXPECT_EQ("sz:Hello", EntryValue(u, "DisplayName"));
    EXPECT_EQ("sz:\"" + uninstaller + "\"", EntryValue(u, "UninstallString"));
    EXPECT_EQ("sz:\"" + uninstaller + "\" /REPAIR", EntryValue(u, "ModifyPath"));
    EXPECT_EQ("dword:0", EntryValue(u, "NoRepair"));
    EXPECT_EQ("sz:" + App("hello.exe") + ",0", EntryValue(u, "DisplayIcon"));
    EXPECT_EQ("dword:1", EntryValue(u, "EstimatedSize"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(W(App("uninstall.exe")).c_str()));
    EXPECT_EQ("<absent>", EntryValue(HKEY_LOCAL_MACHINE, "DisplayName"));
}

// A run that fails after its list has copied everything leaves no entry;
// a failed upgrade leaves the earlier version's entry as it was.
TEST_F(UninstallEntryTest, AFailedRunLeavesTheEntryAsItWas) {
    const std::string failing = "<File Src=\"$(D)missing.txt\" Dest=\"$(D)App\\m.txt\"/>";
    {
        SetupController controller;
        Load(controller, "1.0.0.0", {{"a.txt", "a"}}, failing);
        EXPECT_EQ(0, Run(controller, RUN_MODE_INSTALL));
    }
    EXPECT_EQ("<absent>", EntryValue(HKEY_LOCAL_MACHINE, "DisplayName"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(W(App("uninstall.exe")).c_str()));
    {
        SetupController v1;
        Load(v1, "1.0.0.0", {{"a.txt", "a"}});
        ASSERT_EQ(1, Run(v1, RUN_MODE_INSTALL)) << v1.LastRunResult();
    }
    const std::string size = EntryValue(HKEY_LOCAL_MACHINE, "EstimatedSize");
    SetupController v2;
    Load(v2, "2.0.0.0", {{"a.txt", std::string(5000, 'x')}}, failing);
    EXPECT_EQ(0, Run(v2, RUN_MODE_INSTALL));
    EXPECT_EQ("sz:1.0.0.0", EntryValue(HKEY_LOCAL_MACHINE, "DisplayVersion"));
    EXPECT_EQ(size, EntryValue(HKEY_LOCAL_MACHINE, "EstimatedSize"));
}

// The installed version decides before anything is run: a silent
// downgrade ends with ERR_PRODUCT_VERSION_DIFFERS unless allowed; /UPGRADE
// needs an older version; /UNINSTALL and /UPGRADE with nothing installed
// end with ERR_PRODUCT_NOT_INSTALLED. The version of a per-user install
// is read from HKEY_CURRENT_USER.
TEST_F(UninstallEntryTest, TheInstalledVersionDecidesBeforeAnythingRuns) {
    const std::string marker = "<File Src=\"$(D)a.txt\" Dest=\"$(D)ran.txt\"/>";
    const std::string ran = dir.Path() + "ran.txt";
    auto attempt = [&](const std::string& version, int32_t mode, bool allowDowngrade, InstallScope scope) {
        DeleteFileW(W(ran).c_str());
        SetupController controller;
        Load(controller, version, {{"a.txt", "a"}}, marker);
        controller.Context().scope = scope;
        Run(controller, mode, true, allowDowngrade);
        return controller.LastRunResult();
    };
    EXPECT_EQ(ERR_PRODUCT_NOT_INSTALLED, attempt("1.0.0.0", RUN_MODE_UNINSTALL, false, RUN_SCOPE_MACHINE));
    EXPECT_EQ(ERR_PRODUCT_NOT_INSTALLED, attempt("1.0.0.0", RUN_MODE_UPGRADE, false, RUN_SCOPE_MACHINE));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(W(ran).c_str()));

    // Version 2 installed by an entry alone (an installation made before
    // the record existed), per user.
    RegistryLocation version;
    version.root = HKEY_CURRENT_USER;
    version.subKey = UninstallEntryKeyPath(kProduct);
    version.valueName = u"DisplayVersion";
    ASSERT_EQ(0u, WriteRegistryString(&version, u"2.0.0.0"));
    EXPECT_EQ(ERR_PRODUCT_VERSION_DIFFERS, attempt("1.0.0.0", RUN_MODE_INSTALL, false, RUN_SCOPE_USER));
    EXPECT_EQ(ERR_PRODUCT_VERSION_DIFFERS, attempt("1.0.0.0", RUN_MODE_UPGRADE, true, RUN_SCOPE_USER));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(W(ran).c_str()));
    EXPECT_EQ("sz:2.0.0.0", EntryValue(HKEY_CURRENT_USER, "DisplayVersion"));
    // Per machine nothing is installed.
    EXPECT_EQ(RESULT_OK, attempt("1.0.0.0", RUN_MODE_INSTALL, false, RUN_SCOPE_MACHINE));
    EXPECT_EQ("sz:1.0.0.0", EntryValue(HKEY_LOCAL_MACHINE, "DisplayVersion"));
    DeleteInstallRecord(kProduct, RUN_SCOPE_MACHINE);
    DeleteUninstallEntry(HKEY_LOCAL_MACHINE, kProduct);

    EXPECT_EQ(RESULT_OK, attempt("1.0.0.0", RUN_MODE_INSTALL, true, RUN_SCOPE_USER));
    EXPECT_EQ("sz:1.0.0.0", EntryValue(HKEY_CURRENT_USER, "DisplayVersion"));
    // Now the record tells 1.0.0.0: an upgrade to 3 and a repair-install
    // of 3 go on.
    EXPECT_EQ(RESULT_OK, attempt("3.0.0.0", RUN_MODE_UPGRADE, false, RUN_SCOPE_USER));
    EXPECT_EQ(RESULT_OK, attempt("3.0.0.0", RUN_MODE_UPGRADE, false, RUN_SCOPE_USER));
    EXPECT_EQ("sz:3.0.0.0", EntryValue(HKEY_CURRENT_USER, "DisplayVersion"));
    EXPECT_EQ(RESULT_OK, attempt("3.0.0.0", RUN_MODE_UNINSTALL, false, RUN_SCOPE_USER));
    EXPECT_EQ("<absent>", EntryValue(HKEY_CURRENT_USER, "DisplayVersion"));
}

}  // namespace

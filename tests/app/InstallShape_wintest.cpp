// The run's shape through the controller as a start prepares it: the scope
// and the install directory decided from the script, the switches and the
// machine; a per-user run needing no administrator rights and keeping its
// record, its pointer and its HKEY_SCOPE values under HKEY_CURRENT_USER; a
// per-machine one under HKEY_LOCAL_MACHINE; an install directory given
// once kept by the runs after it; and the shapes a run refuses before
// anything is installed.
#include <gtest/gtest.h>

#include <string>

#include "ControllerTest.h"
#include "app/InstallRecordStore.h"
#include "app/Transaction.h"
#include "sysutil/Handles.h"
#include "sysutil/RegistryOps.h"

using namespace ctltest;

namespace {

constexpr char kProduct[] = "{ZS-INSTALL-SHAPE}";
const char16_t kScriptPath[] = u"\\PackageFiles\\SetupScript.xml";

// The value `name` under `root`\`key` (32-bit view), or "<missing>".
std::string RegText(HKEY root, const std::u16string& key, const wchar_t* name) {
    RegKey opened;
    if (RegOpenKeyExW(root, reinterpret_cast<const wchar_t*>(key.c_str()), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      opened.Receive()) != ERROR_SUCCESS)
        return "<missing>";
    wchar_t text[512] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(opened.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return "<missing>";
    std::wstring wide(text);
    return U8(std::u16string(wide.begin(), wide.end()));
}

class InstallShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Seams() = SeamLog();
        ASSERT_FALSE(dir.Path().empty());
        regKey = u"Software\\ZsInstallShape" + U16(std::to_string(GetCurrentProcessId()));
        Forget();
    }
    void TearDown() override { Forget(); }
    void Forget() {
        for (InstallScope scope : {RUN_SCOPE_USER, RUN_SCOPE_MACHINE}) DeleteInstallRecord(U16(kProduct), scope);
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTreeW(root, reinterpret_cast<const wchar_t*>(regKey.c_str()));
            // The uninstall entry of an install counts as installed too: a
            // test that installs must not make the next run's product an
            // installed one.
            for (int32_t key64 : {0, 1})
                DeleteRegistryTreeUnsaved(root,
                                          u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + U16(kProduct),
                                          key64);
        }
    }

    // The package of a product of `scope` (empty: no <Scope>) that copies
    // a file into $(InstallDir) and writes $(InstallDir) under HKEY_SCOPE;
    // its uninstall list deletes the value.
    std::string Package(const std::string& scope, const std::string& installDir = "") {
        const std::string value = "Root=\"HKEY_SCOPE\" SubKey=\"" + U8(regKey) + "\" ValueName=\"Where\"";
        const std::string script = ScriptText(
            "<ProductCode>" + std::string(kProduct) + "</ProductCode><ProductName>Hello</ProductName>"
            "<Publisher>Pelmora</Publisher><Version>1.0.0.0</Version>" +
                (installDir.empty() ? "<InstallDir>" + dir.Path() + "Machine\\App</InstallDir>" : installDir) +
                "<UserInstallDir>" + dir.Path() + "User\\App\\</UserInstallDir>" +
                (scope.empty() ? "" : "<Scope>" + scope + "</Scope>"),
            "<ActionDescString><File><en_us>Copy $[src]</en_us></File>"
            "<AddRegister><en_us>Write $[path]</en_us></AddRegister>"
            "<DelRegister><en_us>Delete $[path]</en_us></DelRegister></ActionDescString>"
            "<Action name=\"Insall\"><File Src=\"$(srcroot)PackageFiles\\a.txt\" Dest=\"$(InstallDir)\\a.txt\"/>"
            "<AddRegister " + value + " ValueType=\"REG_SZ\" ValueData=\"$(InstallDir)\"/></Action>"
            "<Action name=\"Uninstall\"><DelRegister " + value + "/></Action>");
        return BuildPackage({{"PackageFiles/SetupScript.xml", script}, {"PackageFiles/a.txt", "a"}});
    }
    // Prepares `controller` for `mode` with `switches` from `package`.
    int Prepare(SetupController& controller, const std::string& package, int32_t mode,
                const CommandLineSwitches& switches = CommandLineSwitches()) {
        UseTestSeams(controller);
        controller.SetSwitches(switches);
        controller.SetRunMode(mode);
        return controller.PrepareSetupFromData(reinterpret_cast<const uint8_t*>(package.data()), package.size(),
                                               kScriptPath, 0);
    }
    bool Recorded(InstallScope scope) {
        InstallRecord record;
        return ReadInstallRecord(U16(kProduct), scope, record) == RESULT_OK;
    }

    TempDir dir;
    std::u16string regKey;
};

// A product of both scopes installed for the current user by a process
// without administrator rights: no box, no refusal; the user's default
// directory without its trailing backslash; the record, the HKEY_SCOPE
// value and no pointer left under HKEY_CURRENT_USER, nothing under the
// machine's. The uninstall after it finds the product where it is.
TEST_F(InstallShapeTest, APerUserRunNeedsNoRightsAndWritesForTheUser) {
    Seams().administrator = 0;
    const std::string package = Package("both");
    {
        SetupController controller;
        ASSERT_EQ(1, Prepare(controller, package, RUN_MODE_INSTALL));
        EXPECT_EQ(RUN_SCOPE_USER, controller.Context().scope);
        EXPECT_EQ(dir.Path() + "User\\App", Utf8(controller.Context().installDir));
        EXPECT_FALSE(controller.ElevationNeeded());
        EXPECT_EQ(1, controller.RunActionList(nullptr, nullptr));
        EXPECT_EQ(0u, controller.LastRunResult());
        controller.Cleanup();
    }
    EXPECT_TRUE(Seams().boxes.empty());
    EXPECT_EQ("a", Read(dir.Path() + "User\\App\\a.txt"));
    EXPECT_EQ(dir.Path() + "User\\App", RegText(HKEY_CURRENT_USER, regKey, L"Where"));
    EXPECT_EQ("<missing>", RegText(HKEY_LOCAL_MACHINE, regKey, L"Where"));
    EXPECT_TRUE(Recorded(RUN_SCOPE_USER));
    EXPECT_FALSE(Recorded(RUN_SCOPE_MACHINE));
    EXPECT_EQ("<missing>", RegText(HKEY_CURRENT_USER, TRANSACTION_POINTER_KEY, W(kProduct).c_str()));

    // Without a switch, the uninstall serves the user's installation even
    // for an administrator.
    Seams().administrator = 1;
    SetupController uninstall;
    ASSERT_EQ(1, Prepare(uninstall, package, RUN_MODE_UNINSTALL));
    EXPECT_EQ(RUN_SCOPE_USER, uninstall.Context().scope);
    EXPECT_EQ(1, uninstall.RunActionList(nullptr, nullptr));
    uninstall.Cleanup();
    EXPECT_FALSE(Exists(dir.Path() + "User\\App\\a.txt"));
    EXPECT_EQ("<missing>", RegText(HKEY_CURRENT_USER, regKey, L"Where"));
    EXPECT_FALSE(Recorded(RUN_SCOPE_USER));
}

// /ALLUSERS with /D=: HKEY_SCOPE is the machine's, and the given directory
// is every $(InstallDir). An upgrade without /D stays there; a product only
// per machine without rights is still refused its run.
TEST_F(InstallShapeTest, APerMachineRunKeepsTheDirectoryItWasGiven) {
    const std::string given = dir.Path() + "Given Dir";
    {
        CommandLineSwitches switches;
        switches.scope = ScopeRequest::AllUsers;
        switches.installDir = U16(given + "\\");
        SetupController controller;
        ASSERT_EQ(1, Prepare(controller, Package("both"), RUN_MODE_INSTALL, switches));
        EXPECT_EQ(RUN_SCOPE_MACHINE, controller.Context().scope);
        EXPECT_EQ(1, controller.RunActionList(nullptr, nullptr));
        controller.Cleanup();
    }
    EXPECT_EQ("a", Read(given + "\\a.txt"));
    EXPECT_EQ(given, RegText(HKEY_LOCAL_MACHINE, regKey, L"Where"));
    EXPECT_EQ("<missing>", RegText(HKEY_CURRENT_USER, regKey, L"Where"));
    EXPECT_TRUE(Recorded(RUN_SCOPE_MACHINE));
    EXPECT_FALSE(Recorded(RUN_SCOPE_USER));
    {
        SetupController upgrade;
        ASSERT_EQ(1, Prepare(upgrade, Package("both"), RUN_MODE_UPGRADE));
        EXPECT_EQ(RUN_SCOPE_MACHINE, upgrade.Context().scope);
        EXPECT_EQ(given, Utf8(upgrade.Context().installDir));
        upgrade.Cleanup();
    }
    // A product only per machine keeps its administrator check.
    Seams().administrator = 0;
    SetupController machineOnly;
    ASSERT_EQ(1, Prepare(machineOnly, Package(""), RUN_MODE_INSTALL));
    EXPECT_FALSE(machineOnly.ElevationNeeded());
    EXPECT_EQ(0, machineOnly.RunActionList(nullptr, nullptr));
    EXPECT_EQ(ERR_FAILED, machineOnly.LastRunResult());
    machineOnly.Cleanup();
    // A product of both scopes asked for per machine without rights asks
    // for elevation first.
    CommandLineSwitches allUsers;
    allUsers.scope = ScopeRequest::AllUsers;
    SetupController both;
    ASSERT_EQ(1, Prepare(both, Package("both"), RUN_MODE_INSTALL, allUsers));
    EXPECT_TRUE(both.ElevationNeeded());
    both.Cleanup();
}

// Shapes a run refuses while preparing: nothing is installed, and the
// wizard ends as with a command line that cannot be used.
TEST_F(InstallShapeTest, RefusedShapes) {
    ASSERT_TRUE(CreateDirectoryW(W(dir.Path() + "Machine").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "Machine\\App", "a file"));
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(0u, GetWindowsDirectoryW(windows, MAX_PATH));
    const std::wstring w(windows);
    const std::string windowsDir = U8(std::u16string(w.begin(), w.end()));
    const struct {
        const char* what;
        const char* scope;
        ScopeRequest request;
        std::string given;
        PrepareFailure failure;
    } cases[] = {
        {"relative /D", "both", ScopeRequest::None, "relative\\dir", PrepareFailure::ShapeRefused},
        {"drive root", "both", ScopeRequest::None, "C:\\", PrepareFailure::ShapeRefused},
        {"share root", "both", ScopeRequest::None, "\\\\server\\share\\", PrepareFailure::ShapeRefused},
        {"inside Windows", "both", ScopeRequest::None, windowsDir + "\\Hello", PrepareFailure::ShapeRefused},
        {"the script's directory is a file", "machine", ScopeRequest::None, "", PrepareFailure::ShapeRefused},
        {"per user for a machine product", "machine", ScopeRequest::CurrentUser, "", PrepareFailure::ShapeRefused},
        {"per machine for a user product", "user", ScopeRequest::AllUsers, "", PrepareFailure::ShapeRefused},
        {"an unknown scope", "everyone", ScopeRequest::None, "", PrepareFailure::ScopeInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandLineSwitches switches;
        switches.scope = c.request;
        switches.installDir = U16(c.given);
        SetupController controller;
        EXPECT_EQ(0, Prepare(controller, Package(c.scope), RUN_MODE_INSTALL, switches));
        EXPECT_EQ(c.failure, controller.LastPrepareFailure());
        controller.Cleanup();
    }
    EXPECT_FALSE(Recorded(RUN_SCOPE_MACHINE));
    EXPECT_FALSE(Recorded(RUN_SCOPE_USER));
}

}  // namespace

// An installation from a package: what a <File> copies from the package
// goes straight to its target, and whatever else the script uses from the
// package directory is there when its element runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "ControllerTest.h"
#include "sysutil/Handles.h"

using namespace ctltest;

namespace {

// The script's path inside the package, handed to PrepareSetupFromData; it matches the
// "PackageFiles/SetupScript.xml" entry each case adds to the package.
const char16_t kScriptPath[] = u"\\PackageFiles\\SetupScript.xml";
// The key the packaged settings.reg writes; SetUp and TearDown delete it, so RegImported sees only
// what the current case imported.
const wchar_t kRegKey[] = L"Software\\ZsTest\\OnePassInstall";

// A file built next to the test executable.
std::string BuiltFile(const char* name) {
    // Cuts the module path after its last backslash, keeping the trailing separator, so `name` is
    // appended straight onto the executable's directory.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::u16string here(reinterpret_cast<const char16_t*>(self));
    here.erase(here.find_last_of(u'\\') + 1);
    return U8(here) + name;
}

std::string OwnProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return U8(std::u16string(reinterpret_cast<const char16_t*>(self)));
}

// True only when the key opens and its "Imported" value exists, which is what settings.reg sets.
bool RegImported() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRegKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegKey owner(key);
    return RegQueryValueExW(key, L"Imported", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

class OnePassInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets the shared seam log so counts from earlier tests do not leak into this fixture's
        // cases.
        Seams() = SeamLog();
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegKey);
        // The Dest attributes are built by appending to out's path, so an empty path would send
        // the copies elsewhere.
        ASSERT_FALSE(out.Path().empty());
    }
    void TearDown() override { RegDeleteKeyW(HKEY_CURRENT_USER, kRegKey); }

    TempDir out;
};

// The same package entry, helper.dll, is copied by a <File> and used from
// the package directory by another element in each case.
TEST_F(OnePassInstallTest, EveryUseOfAPackageEntryInstallsAsBefore) {
    // The built helper's bytes become the package's tool.exe; Read's "<missing>" result means the
    // helper executable was not built next to this test.
    const std::string tool = Read(BuiltFile("zs_proc_helper.exe"));
    ASSERT_NE(tool, "<missing>") << "build zs_proc_helper";
    const std::string o = out.Path();
    const std::map<std::string, std::string> files = {
        {"PackageFiles/Bin/tool.exe", tool},
        {"PackageFiles/Bin/helper.dll", "helper bytes"},
        {"PackageFiles/Reg/settings.reg",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\ZsTest\\OnePassInstall]\r\n"
         "\"Imported\"=\"yes\"\r\n"},
        {"PackageFiles/Product/readme.txt", "readme"},
    };
    // Each case appends its elements after the common helper.dll <File>, states whether helper.dll
    // must then be in the package directory, and checks its own effect after the run.
    struct Case {
        const char* name;
        std::string elements;
        bool helperInPackageDir;  // whether another element needed helper.dll's directory
        std::function<void()> check;
    } cases[] = {
        {"a started program with a sibling DLL",
         "<StartProcess Src=\"$(srcroot)PackageFiles\\Bin\\tool.exe\" CmdLine=\"sibling helper.dll " + o +
             "seen.dll\" Silent=\"true\" Wait=\"true\"/>",
         true, [&] { EXPECT_EQ(Read(o + "seen.dll"), "helper bytes"); }},
        {"a .reg import",
         "<RunRegFile Src=\"$(srcroot)PackageFiles\\Reg\\settings.reg\" Key64=\"true\" os=\"os64\"/>"
         "<RunRegFile Src=\"$(srcroot)PackageFiles\\Reg\\settings.reg\"/>",
         false, [&] { EXPECT_TRUE(RegImported()); }},
        {"a '*' directory copy", "<File Src=\"$(srcroot)PackageFiles\\Bin\\*\" Dest=\"" + o + "all\\*\"/>", false,
         [&] {
             EXPECT_EQ(Read(o + "all\\helper.dll"), "helper bytes");
             EXPECT_EQ(Read(o + "all\\tool.exe"), tool);
         }},
        {"the setup program as the uninstaller's source",
         "<File Src=\"$(srcexe)\" Dest=\"" + o + "uninstall.exe\"/>", false,
         [&] { EXPECT_EQ(Read(o + "uninstall.exe"), Read(OwnProgram())); }},
    };
    // Every case builds its own package and controller, so one case's extraction or clean-up never
    // reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ActionDescString gives each element type used a description; the action list always
        // starts by copying helper.dll to out\copied, then runs the case's elements.
        const std::string script = ScriptText(
            ProductInfo(),
            "<ActionDescString><File><en_us>Copy $[src]</en_us></File>"
            "<StartProcess><en_us>Start $[src]</en_us></StartProcess>"
            "<RunRegFile><en_us>Import $[src]</en_us></RunRegFile></ActionDescString>"
            "<Action name=\"Insall\"><File Src=\"$(srcroot)PackageFiles\\Bin\\helper.dll\" Dest=\"" + o +
                "copied\\helper.dll\"/>" + c.elements + "</Action>");
        // A per-case copy, so the script added here does not stay in the shared map.
        std::map<std::string, std::string> package = files;
        package["PackageFiles/SetupScript.xml"] = script;
        const std::string bytes = BuildPackage(package);
        ASSERT_FALSE(bytes.empty());

        SetupController controller;
        UseTestSeams(controller);
        controller.SetRunMode(RUN_MODE_INSTALL);
        ASSERT_EQ(1, controller.PrepareSetupFromData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                     kScriptPath, 0));
        EncodedString dir;
        controller.GetPackageDir(dir);
        const std::string packageDir = Utf8(dir);
        // Preparation extracts only the script; helper.dll must not be in the package directory
        // before the action list runs.
        EXPECT_FALSE(Exists(packageDir + "PackageFiles\\Bin\\helper.dll")) << "extracted before the run";

        // Success is both a return of 1 and a last run result of 0.
        EXPECT_EQ(1, controller.RunActionList(nullptr, nullptr));
        EXPECT_EQ(controller.LastRunResult(), 0u);
        EXPECT_EQ(Read(o + "copied\\helper.dll"), "helper bytes");
        c.check();
        // Only the started program needs helper.dll beside it in the package directory; in the
        // other cases the <File> copy takes it from the package without extracting it there.
        EXPECT_EQ(Exists(packageDir + "PackageFiles\\Bin\\helper.dll"), c.helperInPackageDir);
        // What nothing used from the package directory never went there.
        EXPECT_FALSE(Exists(packageDir + "PackageFiles\\Product\\readme.txt"));
        controller.Cleanup();
        // Clean-up removes the whole package directory, whatever the case extracted into it.
        EXPECT_FALSE(Exists(packageDir));
    }
}

}  // namespace

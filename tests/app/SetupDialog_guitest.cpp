// The wizard run for real on this thread, driven from a second thread as a
// person would drive it: texts by key, Install/Uninstall, the result page,
// Finish, Cancel, Enter and Escape, the instance and version boxes, and a
// silent run. Each test gives the controller a package made here.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "StringSink.h"
#include "TestSupport.h"
#include "WizardDriver.h"
#include "appcore/BuiltinTexts.h"
#include "appcore/ExitCode.h"
#include "app/InstallRecordStore.h"
#include "app/SetupController.h"
#include "app/SetupDialog.h"
#include "app/SetupWorker.h"
#include "package/PackageWriter.h"
#include "res/SetupResources.h"
#include "app/InstallRecordStore.h"
#include "sysutil/RegistryOps.h"

namespace {

// How long the driver waits for the wizard to get somewhere. Generous: on a
// loaded machine or an emulated CPU everything takes many times longer, and
// a wait ends as soon as what it waits for has happened.
const DWORD kWait = 120000;

const char kProductCode[] = "{7D1E3C55-0B5A-4E0C-9A51-3F7C2B8E6A10}";
const char16_t kUninstallKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7D1E3C55-0B5A-4E0C-9A51-3F7C2B8E6A10}";

std::string Text(const char* key, const std::string& value) {
    return std::string("<") + key + "><zh_cn>" + value + "</zh_cn><zh_tw>" + value + "</zh_tw><en_us>" +
           value + "</en_us></" + key + ">\n";
}

struct ScriptOptions {
    bool finishText = true;
    std::string installList;    // children of "Insall"
    std::string uninstallList;  // children of "Uninstall"
    std::string finishList;     // children of "Install Finish"
    std::string setupInfo;      // more children of SetupInfo
    std::string welcome = "Welcome install";
};

std::string MakeScript(const ScriptOptions& options) {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config name=\"t\">\n<SetupInfo>";
    s += std::string("<ProductCode>") + kProductCode + "</ProductCode>";
    s += "<ProductName>Wizard Test</ProductName><Publisher>Tests</Publisher>"
         "<Version>2.0.0.0</Version><InstallDir>C:\\WizardTest</InstallDir>";
    s += options.setupInfo + "</SetupInfo>\n<CustomString>\n";
    s += Text("IDS_MAIN_UI_INSTALL_TITLE", "Install title");
    s += Text("IDS_MAIN_UI_UNINSTALL_TITLE", "Uninstall title");
    s += Text("IDS_WELCOME_INSTALL", options.welcome);
    s += Text("IDS_WELCOME_UNINSTALL", "Welcome uninstall");
    s += Text("IDS_TIP_INSTALLING_PRODUCT", "Installing");
    s += Text("IDS_TIP_UNINSTALLING_PRODUCT", "Uninstalling");
    s += Text("IDS_INSTALL_OK", "Install ok");
    s += Text("IDS_INSTALL_FAILED", "Install failed");
    s += Text("IDS_UNINSTALL_OK", "Uninstall ok");
    s += Text("IDS_UNINSTALL_FAILED", "Uninstall failed");
    s += Text("IDS_BTN_INSTALL", "Go");
    s += Text("IDS_BTN_UNINSTALL", "Remove");
    s += Text("IDS_BTN_CANCEL", "Stop");
    if (options.finishText) s += Text("IDS_BTN_FININSH", "Done");
    s += Text("IDS_INSTANCE_EXISTED", "Already running");
    s += Text("IDS_INSTAL_HIGHER_WARNING", "Newer installed");
    s += "</CustomString>\n<ActionDescString>\n";
    s += Text("DelFile", "Removing $[src]");
    s += Text("File", "Copying $[src]");
    s += Text("StartProcess", "Starting $[src]");
    s += "</ActionDescString>\n";
    s += "<Action name=\"Insall\">" + options.installList + "</Action>\n";
    s += "<Action name=\"Install Finish\">" + options.finishList + "</Action>\n";
    s += "<Action name=\"Uninstall\">" + options.uninstallList + "</Action>\n";
    s += "<Action name=\"Uninstall Finish\"></Action>\n</Config>\n";
    return s;
}

std::vector<uint8_t> MakePackage(const std::string& script) {
    StringSink sink;
    PackageWriter writer(sink, GetACP());
    EXPECT_EQ(writer.BeginDirectory(u"PackageFiles"), RESULT_OK);
    EXPECT_EQ(writer.BeginFile(u"SetupScript.xml"), RESULT_OK);
    EXPECT_EQ(writer.WriteFileData(script.data(), script.size()), RESULT_OK);
    EXPECT_EQ(writer.EndFile(), RESULT_OK);
    EXPECT_EQ(writer.EndDirectory(), RESULT_OK);
    EXPECT_EQ(writer.Finish(), RESULT_OK);
    return std::vector<uint8_t>(sink.bytes.begin(), sink.bytes.end());
}

// The wizard with a package of the test's own instead of the executable's
// package resource.
class TestWizard : public SetupDialog {
public:
    TestWizard(SetupController* controller, std::vector<uint8_t> package)
        : SetupDialog(GetModuleHandleW(nullptr), controller), package_(std::move(package)) {}

protected:
    int PrepareController(SetupController& controller) override {
        return controller.PrepareSetupFromData(package_.data(), package_.size(), SETUP_SCRIPT_PATH, 0);
    }

private:
    std::vector<uint8_t> package_;
};

// What the driver saw, checked on the test's thread afterwards.
struct Seen {
    std::vector<std::string> failures;
    void Check(bool condition, const std::string& what) {
        if (!condition) failures.push_back(what);
    }
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::wstring Widen16(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The product's uninstall entry as the installer reads it.
RegistryLocation UninstallEntry() {
    RegistryLocation location;
    location.root = HKEY_LOCAL_MACHINE;
    location.subKey = kUninstallKey;
    location.valueName = u"DisplayVersion";
    location.key64 = 0;
    return location;
}

void WriteInstalledVersion(const char16_t* version) {
    RegistryLocation location = UninstallEntry();
    ASSERT_EQ(WriteRegistryString(&location, version), 0u);
}

// In uninstall mode the clean-up would have the command interpreter delete
// the running executable: the test executable must stay.
int NoSelfDelete() { return 0; }

void KeepExecutable(SetupController& controller) {
    ControllerSeams seams;
    seams.selfDelete = NoSelfDelete;
    controller.SetSeams(seams);
}

class SetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        RegistryLocation location = UninstallEntry();
        DeleteRegistryTree(&location);
        // What an earlier test installed would count as installed.
        DeleteInstallRecord(U16(kProductCode), RUN_SCOPE_MACHINE);
    }
    void TearDown() override {
        RegistryLocation location = UninstallEntry();
        DeleteRegistryTree(&location);
        // An install that ran to its end leaves the product's record, which
        // would make the next test's product an installed one.
        DeleteInstallRecord(U16(kProductCode), RUN_SCOPE_MACHINE);
    }

    // Runs the wizard on this thread while `drive` works it from another;
    // gives the wizard's outcome. A driver that gets stuck ends the wizard.
    SetupOutcome RunWizard(SetupController& controller, const ScriptOptions& options,
                           const std::function<void(WizardDriver&, Seen&)>& drive, Seen& seen) {
        TestWizard wizard(&controller, MakePackage(MakeScript(options)));
        WizardDriver driver(GetCurrentThreadId());
        std::atomic<bool> done{false};
        std::thread driverThread([&] {
            drive(driver, seen);
            // Give the wizard time to end by itself, then stop it.
            if (!driver.WaitUntil([&] { return done.load(); }, kWait)) {
                seen.failures.push_back("the wizard did not end");
                driver.Abort();
            }
        });
        wizard.Run();
        done = true;
        driverThread.join();
        return wizard.Outcome();
    }

    static void Report(const Seen& seen) {
        for (const std::string& failure : seen.failures) ADD_FAILURE() << failure;
    }
};

TEST_F(SetupDialogTest, InstallRunsToTheResultPageAndFinishEndsIt) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    ScriptOptions options;
    options.installList = "<DelFile Src=\"C:\\WizardTestNothing\\none.txt\"/>";
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, options, [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (!w) return;
        s.Check(d.Text(w) == L"Install title", "caption " + Narrow(d.Text(w)));
        s.Check(d.ItemText(w, IDC_MESSAGE_TEXT) == L"Welcome install", "welcome");
        s.Check(!(GetWindowLongPtrW(GetDlgItem(w, IDC_MESSAGE_TEXT), GWL_STYLE) & WS_VSCROLL),
                "a scroll bar beside a short text");
        s.Check(d.ItemText(w, IDC_INSTALL_BUTTON) == L"Go", "install button");
        s.Check(d.ItemText(w, IDC_UNINSTALL_BUTTON) == L"Remove", "uninstall button");
        s.Check(d.ItemText(w, IDC_CANCEL_BUTTON) == L"Stop", "cancel button");
        s.Check(d.ItemText(w, IDC_FINISH_BUTTON) == L"Done", "finish button");
        s.Check(d.ItemVisible(w, IDC_INSTALL_BUTTON) && !d.ItemVisible(w, IDC_UNINSTALL_BUTTON),
                "install look");
        s.Check(d.ItemVisible(w, IDC_CANCEL_BUTTON) && !d.ItemVisible(w, IDC_FINISH_BUTTON), "cancel shown");
        s.Check(!d.ItemVisible(w, IDC_PROGRESS_BAR), "bar hidden before the run");
        s.Check(!d.ItemVisible(w, IDC_SCOPE_MACHINE) && !d.ItemVisible(w, IDC_SCOPE_USER),
                "no choice of scope for a product only per machine");

        d.Click(w, IDC_INSTALL_BUTTON);
        bool finished = d.WaitUntil([&] { return d.ItemVisible(w, IDC_FINISH_BUTTON); }, kWait);
        s.Check(finished, "no Finish button");
        s.Check(d.ItemText(w, IDC_MESSAGE_TEXT) == L"Install ok",
                "result " + Narrow(d.ItemText(w, IDC_MESSAGE_TEXT)));
        s.Check(!d.ItemVisible(w, IDC_INSTALL_BUTTON) && !d.ItemVisible(w, IDC_CANCEL_BUTTON),
                "start and cancel hidden");
        s.Check(d.ItemVisible(w, IDC_PROGRESS_BAR), "bar shown");
        s.Check(SendMessageW(GetDlgItem(w, IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0) == 100, "bar full");
        s.Check(g_runState == RUN_STATE_FINISHED || g_runState == RUN_STATE_RUNNING, "state");
        d.Click(w, IDC_FINISH_BUTTON);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::RunEnded);
    EXPECT_TRUE(outcome.runOk);
    EXPECT_EQ(ExitCodeOf(outcome), 0u);
    EXPECT_EQ(g_runState.load(), RUN_STATE_FINISHED);
    // Finish cleaned up: the package directory is gone.
    EXPECT_EQ(GetFileAttributesW(reinterpret_cast<const wchar_t*>(controller.Context().packageDir.Wide())),
              INVALID_FILE_ATTRIBUTES);
}

TEST_F(SetupDialogTest, FailingActionShowsTheFailedText) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    ScriptOptions options;
    // An element that is no action kind ends the list.
    options.installList = "<NoSuchAction/><DelFile Src=\"C:\\WizardTestNothing\\none.txt\"/>";
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, options, [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (!w) return;
        d.Click(w, IDC_INSTALL_BUTTON);
        s.Check(d.WaitUntil([&] { return d.ItemVisible(w, IDC_FINISH_BUTTON); }, kWait), "no Finish");
        s.Check(d.ItemText(w, IDC_MESSAGE_TEXT) == L"Install failed",
                "result " + Narrow(d.ItemText(w, IDC_MESSAGE_TEXT)));
        d.Click(w, IDC_FINISH_BUTTON);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::RunEnded);
    EXPECT_FALSE(outcome.runOk);
    EXPECT_EQ(ExitCodeOf(outcome), 1603u);
}

int Administrator() { return 1; }

// A product that installs either way offers the choice on the welcome
// page: it starts per machine for an administrator, a click on "only for
// me" moves the install directory to the per-user one (the welcome text
// follows), and the run installs per user.
TEST_F(SetupDialogTest, AProductOfBothScopesOffersTheChoice) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    ControllerSeams seams;
    seams.isAdministrator = Administrator;
    controller.SetSeams(seams);
    ScriptOptions options;
    options.setupInfo = "<Scope>both</Scope><UserInstallDir>C:\\WizardTestUser</UserInstallDir>";
    options.welcome = "Into $(InstallDir)";
    options.installList = "<DelFile Src=\"$(InstallDir)\\none.txt\"/>";
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, options, [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (!w) return;
        const auto checked = [w](int id) { return SendMessageW(GetDlgItem(w, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
        s.Check(d.ItemVisible(w, IDC_SCOPE_MACHINE) && d.ItemVisible(w, IDC_SCOPE_USER), "choice shown");
        s.Check(checked(IDC_SCOPE_MACHINE) && !checked(IDC_SCOPE_USER), "per machine for an administrator");
        s.Check(d.ItemText(w, IDC_MESSAGE_TEXT) == L"Into C:\\WizardTest",
                "welcome " + Narrow(d.ItemText(w, IDC_MESSAGE_TEXT)));
        d.Click(w, IDC_SCOPE_USER);
        s.Check(d.WaitUntil([&] { return d.ItemText(w, IDC_MESSAGE_TEXT) == L"Into C:\\WizardTestUser"; }, kWait),
                "welcome after the choice " + Narrow(d.ItemText(w, IDC_MESSAGE_TEXT)));
        s.Check(checked(IDC_SCOPE_USER) && !checked(IDC_SCOPE_MACHINE), "only for me");
        d.Click(w, IDC_INSTALL_BUTTON);
        s.Check(d.WaitUntil([&] { return d.ItemVisible(w, IDC_FINISH_BUTTON); }, kWait), "no Finish");
        s.Check(!d.ItemVisible(w, IDC_SCOPE_MACHINE) && !d.ItemVisible(w, IDC_SCOPE_USER), "choice hidden in the run");
        d.Click(w, IDC_FINISH_BUTTON);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::RunEnded);
    EXPECT_TRUE(outcome.runOk) << std::hex << outcome.runResult;
    EXPECT_EQ(RUN_SCOPE_USER, controller.Context().scope);
    EXPECT_EQ(u"C:\\WizardTestUser", controller.Context().installDir.WideString());
    InstallRecord record;
    EXPECT_EQ(RESULT_OK, ReadInstallRecord(U16(kProductCode), RUN_SCOPE_USER, record));
    EXPECT_NE(RESULT_OK, ReadInstallRecord(U16(kProductCode), RUN_SCOPE_MACHINE, record));
    DeleteInstallRecord(U16(kProductCode), RUN_SCOPE_USER);
    RegDeleteTreeW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(kUninstallKey));
    RemoveDirectoryW(L"C:\\WizardTestUser");
}

// The finish list (here: deleting a marker file) runs after a successful
// run, also when the result page is closed instead of Finish, and never
// after a failed run.
TEST_F(SetupDialogTest, FinishListRunsOnlyAfterSuccessByFinishOrClosing) {
    const struct {
        bool fail;
        bool closeBox;
        bool finishRuns;
    } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string marker = dir.Path() + "marker.txt";
        ASSERT_TRUE(WriteFileBytes(marker, "x"));
        SetupController controller;
        controller.SetRunMode(RUN_MODE_INSTALL);
        ScriptOptions options;
        // Deleting a directory as a file fails the run.
        options.installList = c.fail ? "<DelFile Src=\"" + dir.Path() + "\"/>" : "";
        options.finishList = "<DelFile Src=\"" + marker + "\"/>";
        Seen seen;
        const bool closeBox = c.closeBox;
        SetupOutcome outcome = RunWizard(controller, options, [closeBox](WizardDriver& d, Seen& s) {
            HWND w = d.WaitForWizard(kWait);
            s.Check(w != nullptr, "no wizard");
            if (!w) return;
            d.Click(w, IDC_INSTALL_BUTTON);
            s.Check(d.WaitUntil([&] { return d.ItemVisible(w, IDC_FINISH_BUTTON); }, kWait), "no Finish");
            if (closeBox) {
                PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
            } else {
                d.Click(w, IDC_FINISH_BUTTON);
            }
        }, seen);
        Report(seen);
        EXPECT_EQ(outcome.end, SetupEnd::RunEnded);
        EXPECT_EQ(outcome.runOk, !c.fail);
        std::string bytes;
        EXPECT_EQ(!ReadFileBytes(marker, bytes), c.finishRuns)
            << "fail " << c.fail << " close box " << c.closeBox;
    }
}

TEST_F(SetupDialogTest, UninstallLook) {
    WriteInstalledVersion(u"2.0.0.0");
    SetupController controller;
    KeepExecutable(controller);
    controller.SetRunMode(RUN_MODE_UNINSTALL);
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (!w) return;
        s.Check(d.Text(w) == L"Uninstall title", "caption " + Narrow(d.Text(w)));
        s.Check(d.ItemText(w, IDC_MESSAGE_TEXT) == L"Welcome uninstall", "welcome");
        s.Check(!d.ItemVisible(w, IDC_INSTALL_BUTTON) && d.ItemVisible(w, IDC_UNINSTALL_BUTTON),
                "uninstall look");
        d.Click(w, IDC_UNINSTALL_BUTTON);
        s.Check(d.WaitUntil([&] { return d.ItemVisible(w, IDC_FINISH_BUTTON); }, kWait), "no Finish");
        s.Check(d.ItemText(w, IDC_MESSAGE_TEXT) == L"Uninstall ok",
                "result " + Narrow(d.ItemText(w, IDC_MESSAGE_TEXT)));
        s.Check(!d.ItemVisible(w, IDC_UNINSTALL_BUTTON), "start hidden");
        d.Click(w, IDC_FINISH_BUTTON);
    }, seen);
    Report(seen);
    EXPECT_EQ(ExitCodeOf(outcome), 0u);
}

// An uninstall with nothing installed says so in a box and ends with 1605
// before the wizard offers anything; its list never runs.
TEST_F(SetupDialogTest, UninstallWithNothingInstalledSaysSoAndEnds) {
    SetupController controller;
    KeepExecutable(controller);
    controller.SetRunMode(RUN_MODE_UNINSTALL);
    TempDir dir;
    const std::string ran = dir.Path() + "ran.txt";
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "a.txt", "a"));
    ScriptOptions options;
    options.uninstallList = "<File Src=\"" + dir.Path() + "a.txt\" Dest=\"" + ran + "\"/>";
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, options, [](WizardDriver& d, Seen& s) {
        HWND box = d.WaitForMessageBox(kWait);
        s.Check(box != nullptr, "no box");
        if (!box) return;
        const std::wstring text = d.ItemText(box, 0xFFFF);
        s.Check(text.find(L"is not installed") != std::wstring::npos, "text " + Narrow(text));
        s.Check(d.Text(box) == L"Uninstall title", "caption " + Narrow(d.Text(box)));
        d.Answer(box, IDOK);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::NotInstalled);
    EXPECT_EQ(ExitCodeOf(outcome), 1605u);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(std::wstring(ran.begin(), ran.end()).c_str()));
}

TEST_F(SetupDialogTest, CancelBeforeTheRunEndsTheWizard) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (w) d.Click(w, IDC_CANCEL_BUTTON);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::Cancelled);
    EXPECT_EQ(ExitCodeOf(outcome), 1602u);
    EXPECT_TRUE(controller.StopRequested());
}

TEST_F(SetupDialogTest, CloseBoxWhileIdleCancels) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (w) PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    }, seen);
    Report(seen);
    EXPECT_EQ(ExitCodeOf(outcome), 1602u);
}

TEST_F(SetupDialogTest, EscapeDoesNothingAndEnterClicksTheFocusedButton) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (!w) return;
        // The dialog manager gives the start button the focus once the
        // wizard has initialised.
        HWND start = GetDlgItem(w, IDC_INSTALL_BUTTON);
        s.Check(d.WaitUntil([&] { return d.Focus() == start; }, kWait), "the start button has the focus");
        // Escape first: were it passed on, the wizard would end as cancelled
        // before the Enter behind it could start the run.
        d.PressKey(VK_ESCAPE);
        d.PressKey(VK_RETURN);
        s.Check(d.WaitUntil([&] { return d.ItemVisible(w, IDC_FINISH_BUTTON); }, kWait),
                "Enter did not start the run");
        d.Click(w, IDC_FINISH_BUTTON);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::RunEnded);
    EXPECT_EQ(ExitCodeOf(outcome), 0u);
}

// A main list long enough to be stopped in the middle.
std::string LongList() {
    std::string list;
    for (int i = 0; i < 3000; ++i) list += "<DelFile Src=\"C:\\WizardTestNothing\\none.txt\"/>";
    return list;
}

// Stops a run in the middle, with the Cancel button or the close box: the
// run ends after the current action, the wizard closes without a result
// page, and the package directory survives until the run has ended.
TEST_F(SetupDialogTest, StopDuringARunEndsTheWizardAfterTheCurrentAction) {
    for (bool closeBox : {false, true}) {
        SetupController controller;
        controller.SetRunMode(RUN_MODE_INSTALL);
        ScriptOptions options;
        options.installList = LongList();
        Seen seen;
        SetupOutcome outcome = RunWizard(controller, options, [closeBox](WizardDriver& d, Seen& s) {
            HWND w = d.WaitForWizard(kWait);
            s.Check(w != nullptr, "no wizard");
            if (!w) return;
            d.Click(w, IDC_INSTALL_BUTTON);
            s.Check(d.WaitUntil([&] { return d.ItemVisible(w, IDC_PROGRESS_BAR); }, kWait), "no run");
            if (closeBox)
                PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                d.Click(w, IDC_CANCEL_BUTTON);
        }, seen);
        Report(seen);
        EXPECT_EQ(outcome.end, SetupEnd::Cancelled) << closeBox;
        EXPECT_EQ(ExitCodeOf(outcome), 1602u) << closeBox;
        // Stopped before its next action (0) or by the callback's answer.
        EXPECT_TRUE(controller.LastRunResult() == 0 || controller.LastRunResult() == ERR_CANCELLED)
            << closeBox;
        EXPECT_FALSE(controller.IsRunning()) << closeBox;
    }
}

TEST_F(SetupDialogTest, ScriptWithoutFinishTextClosesAtOnce) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    ScriptOptions options;
    options.finishText = false;
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, options, [](WizardDriver&, Seen&) {}, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::ScriptIncomplete);
    EXPECT_EQ(ExitCodeOf(outcome), 1603u);
}

TEST_F(SetupDialogTest, SecondInstanceGetsTheInstanceBox) {
    // Another process of the same product holds the mutex: here another
    // controller that claimed it first.
    SetupController first;
    std::vector<uint8_t> package = MakePackage(MakeScript(ScriptOptions()));
    ASSERT_EQ(first.PrepareSetupFromData(package.data(), package.size(), SETUP_SCRIPT_PATH, 0), 1);
    ASSERT_EQ(first.AcquireInstance(nullptr), 1);

    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        HWND box = d.WaitForMessageBox(kWait);
        s.Check(box != nullptr, "no instance box");
        if (!box) return;
        s.Check(d.Text(box) == L"Install title", "caption " + Narrow(d.Text(box)));
        s.Check(d.ItemText(box, 0xFFFF) == L"Already running", "text " + Narrow(d.ItemText(box, 0xFFFF)));
        d.Answer(box, IDOK);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::AnotherInstance);
    EXPECT_EQ(ExitCodeOf(outcome), 1618u);
}

// A silent second instance asks nobody: it ends at once with 1618.
TEST_F(SetupDialogTest, SilentSecondInstanceEndsWithoutABox) {
    SetupController first;
    std::vector<uint8_t> package = MakePackage(MakeScript(ScriptOptions()));
    ASSERT_EQ(first.PrepareSetupFromData(package.data(), package.size(), SETUP_SCRIPT_PATH, 0), 1);
    ASSERT_EQ(first.AcquireInstance(nullptr), 1);

    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    controller.SetSilent(1);
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        // A box would hold the run until someone answers it.
        HWND box = d.WaitForMessageBox(3000);
        s.Check(box == nullptr, "a box in a silent run: " + Narrow(box ? d.Text(box) : L""));
        if (box) d.Answer(box, IDOK);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::AnotherInstance);
    EXPECT_EQ(ExitCodeOf(outcome), 1618u);
}

TEST_F(SetupDialogTest, NewerInstalledVersionAsksAndNoCancels) {
    WriteInstalledVersion(u"2.0.0.1");
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        HWND box = d.WaitForMessageBox(kWait);
        s.Check(box != nullptr, "no version box");
        if (!box) return;
        s.Check(d.ItemText(box, 0xFFFF) == L"Newer installed", "text");
        s.Check(GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr, "yes and no");
        d.Answer(box, IDNO);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::VersionDeclined);
    EXPECT_EQ(ExitCodeOf(outcome), 1602u);
}

TEST_F(SetupDialogTest, NewerInstalledVersionYesGoesOnToTheWelcomePage) {
    WriteInstalledVersion(u"3.0.0.0");
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    Seen seen;
    RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        HWND box = d.WaitForMessageBox(kWait);
        s.Check(box != nullptr, "no version box");
        if (!box) return;
        d.Answer(box, IDYES);
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr &&
                    d.WaitUntil([&] { return d.ItemText(w, IDC_MESSAGE_TEXT) == L"Welcome install"; }, kWait),
                "no welcome page");
        if (w) d.Click(w, IDC_CANCEL_BUTTON);
    }, seen);
    Report(seen);
}

TEST_F(SetupDialogTest, SameInstalledVersionAsksNothing) {
    WriteInstalledVersion(u"2.0.0.0");
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    Seen seen;
    RunWizard(controller, ScriptOptions(), [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (!w) return;
        s.Check(d.ItemText(w, IDC_MESSAGE_TEXT) == L"Welcome install", "welcome page at once");
        d.Click(w, IDC_CANCEL_BUTTON);
    }, seen);
    Report(seen);
}

// The build tree's helper program (zs_proc_helper), through Wine's drive Z:.
std::string HelperPath() {
    std::string path = std::string("Z:") + ZS_BINARY_DIR + "/zs_proc_helper.exe";
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A welcome text longer than the message control: it wraps and scrolls,
// and its last line can be brought into view.
TEST_F(SetupDialogTest, LongWelcomeTextScrollsToItsLastLine) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    ScriptOptions options;
    // Twelve sentences, each about as wide as the control: they wrap to
    // far more lines than its rectangle holds.
    options.welcome.clear();
    for (int line = 1; line <= 12; ++line)
        options.welcome += "Sentence " + std::to_string(line) +
                           " of a welcome text that says a lot more than the wizard has room for. ";
    options.welcome += "The last line.";
    Seen seen;
    RunWizard(controller, options, [](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (!w) return;
        HWND message = GetDlgItem(w, IDC_MESSAGE_TEXT);
        const LRESULT lines = SendMessageW(message, EM_GETLINECOUNT, 0, 0);
        s.Check(lines >= 12, "lines " + std::to_string(lines));
        s.Check((GetWindowLongPtrW(message, GWL_STYLE) & WS_VSCROLL) != 0, "no scroll bar");
        SCROLLINFO info = {sizeof info, SIF_ALL};
        s.Check(GetScrollInfo(message, SB_VERT, &info) != FALSE, "no scroll information");
        s.Check(info.nPage > 0 && static_cast<LRESULT>(info.nPage) < lines && info.nMax - info.nMin + 1 == lines,
                "scroll range " + std::to_string(info.nMin) + ".." + std::to_string(info.nMax) + " page " +
                    std::to_string(info.nPage));
        // Scrolled to the end, the last line is in view.
        SendMessageW(message, WM_VSCROLL, SB_BOTTOM, 0);
        const LRESULT first = SendMessageW(message, EM_GETFIRSTVISIBLELINE, 0, 0);
        s.Check(first > 0 && first + static_cast<LRESULT>(info.nPage) >= lines,
                "last line out of reach: first visible " + std::to_string(first));
        d.Click(w, IDC_CANCEL_BUTTON);
    }, seen);
    Report(seen);
}

// While a step runs the wizard shows what it does; Cancel during that step
// goes grey and says the run is being cancelled at once, before the step
// (a program that waits for the driver's file "go") has ended.
TEST_F(SetupDialogTest, StepDescriptionShowsAndCancelAnswersDuringALongStep) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_INSTALL);
    TempDir dir;
    const std::string go = dir.Path() + "go";
    const std::string ran = dir.Path() + "ran";
    ScriptOptions options;
    options.installList = "<StartProcess Src=\"" + HelperPath() + "\" CmdLine=\"await &quot;" + go +
                          "&quot; &quot;" + ran + "&quot; 600000\" Wait=\"true\"/>";
    const std::wstring cancelling =
        Widen16(CancellingText(BuiltinLanguageFor(GetUserDefaultUILanguage())));
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, options, [&](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no wizard");
        if (w) {
            d.Click(w, IDC_INSTALL_BUTTON);
            const std::wstring running = L"Installing\r\nStarting " + Wide(HelperPath()) + L" ";
            const bool described = d.WaitUntil(
                [&] { return d.ItemText(w, IDC_MESSAGE_TEXT).compare(0, running.size(), running) == 0; }, kWait);
            s.Check(described, "no step description: " + Narrow(d.ItemText(w, IDC_MESSAGE_TEXT)));
            d.Click(w, IDC_CANCEL_BUTTON);
            const bool answered = d.WaitUntil([&] {
                return !d.ItemEnabled(w, IDC_CANCEL_BUTTON) && d.ItemText(w, IDC_MESSAGE_TEXT) == cancelling;
            }, kWait);
            s.Check(answered, "Cancel not answered: " + Narrow(d.ItemText(w, IDC_MESSAGE_TEXT)));
        }
        s.Check(WriteFileBytes(go, "go"), "cannot write " + go);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::Cancelled);
    std::string marker;
    EXPECT_TRUE(ReadFileBytes(ran, marker)) << "the running step was cut short";
}

TEST_F(SetupDialogTest, SilentRunsUnseenAndEndsByItself) {
    for (int32_t mode : {RUN_MODE_INSTALL, RUN_MODE_UNINSTALL}) {
        SetupController controller;
        KeepExecutable(controller);
        controller.SetRunMode(mode);
        controller.SetSilent(1);
        // The run's one action waits for a program that ends only once the
        // driver has looked at the window (the file "go"), so that the
        // window is still there to be looked at however slow the machine.
        TempDir dir;
        const std::string go = dir.Path() + "go";
        const std::string ran = dir.Path() + "ran";
        ScriptOptions options;
        options.installList = "<StartProcess Src=\"" + HelperPath() + "\" CmdLine=\"await &quot;" + go +
                              "&quot; &quot;" + ran + "&quot; 600000\" Wait=\"true\"/>";
        options.uninstallList = options.installList;
        Seen seen;
        SetupOutcome outcome = RunWizard(controller, options, [&](WizardDriver& d, Seen& s) {
            HWND w = d.WaitForWizardWindow(kWait);
            s.Check(w != nullptr, "no window of the silent run");
            if (w) {
                // Made without WS_VISIBLE and never shown, and without a
                // taskbar button once initialised (found while it
                // initialises, it may not have its style yet); watched for
                // a while longer as the run goes on.
                bool shown = false;
                const bool styled = d.WaitUntil([&] {
                    shown = shown || IsWindowVisible(w);
                    const LONG_PTR exStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
                    return (exStyle & WS_EX_TOOLWINDOW) && !(exStyle & WS_EX_APPWINDOW);
                }, kWait);
                const DWORD start = GetTickCount();
                while (GetTickCount() - start < 500) {
                    shown = shown || IsWindowVisible(w);
                    Sleep(20);
                }
                s.Check(IsWindow(w) != FALSE, "the window went before the run's program ended");
                s.Check(styled, "the window has a taskbar button");
                s.Check(!shown, "the window showed");
            }
            s.Check(WriteFileBytes(go, "go"), "cannot write " + go);
        }, seen);
        Report(seen);
        EXPECT_EQ(outcome.end, SetupEnd::RunEnded) << mode;
        EXPECT_TRUE(outcome.runOk) << mode;
        EXPECT_EQ(ExitCodeOf(outcome), 0u) << mode;
        std::string marker;
        EXPECT_TRUE(ReadFileBytes(ran, marker)) << mode << ": the run's program did not run to its end";
        // The silent end ran the clean-up.
        EXPECT_EQ(GetFileAttributesW(reinterpret_cast<const wchar_t*>(controller.Context().packageDir.Wide())),
                  INVALID_FILE_ATTRIBUTES)
            << mode;
    }
}

// /PASSIVE: the wizard shows itself on its progress page and starts at
// once; nothing to press, and it closes by itself. Its finish list leaves
// out what SkipIfSilent marks, as a silent run does.
TEST_F(SetupDialogTest, PassiveShowsTheProgressPageAndEndsByItself) {
    SetupController controller;
    KeepExecutable(controller);
    controller.SetRunMode(RUN_MODE_INSTALL);
    CommandLineSwitches switches;
    switches.silent = switches.passive = true;
    controller.SetSwitches(switches);
    controller.SetSilent(1);
    TempDir dir;
    const std::string go = dir.Path() + "go";
    const std::string ran = dir.Path() + "ran";
    ScriptOptions options;
    options.installList = "<StartProcess Src=\"" + HelperPath() + "\" CmdLine=\"await &quot;" + go +
                          "&quot; &quot;" + ran + "&quot; 600000\" Wait=\"true\"/>";
    const std::string source = dir.Path() + "source.txt";
    ASSERT_TRUE(WriteFileBytes(source, "x"));
    options.finishList = "<File Src=\"" + source + "\" Dest=\"" + dir.Path() + "skipped.txt\" SkipIfSilent=\"true\"/>"
                         "<File Src=\"" + source + "\" Dest=\"" + dir.Path() + "finished.txt\"/>";
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, options, [&](WizardDriver& d, Seen& s) {
        HWND w = d.WaitForWizard(kWait);
        s.Check(w != nullptr, "no visible window of the passive run");
        if (w) {
            s.Check(d.WaitUntil([&] { return WizardDriver::ItemVisible(w, IDC_PROGRESS_BAR); }, kWait),
                    "no progress bar");
            // The running text, and beneath it what the running step does.
            const std::wstring running = L"Installing\r\nStarting " + Wide(HelperPath()) + L" ";
            const bool described = d.WaitUntil(
                [&] { return WizardDriver::ItemText(w, IDC_MESSAGE_TEXT).compare(0, running.size(), running) == 0; },
                kWait);
            s.Check(described, "not the progress text: " + Narrow(WizardDriver::ItemText(w, IDC_MESSAGE_TEXT)));
            s.Check(WizardDriver::Text(w) == L"Install title", "not the product's caption");
            s.Check(!WizardDriver::ItemVisible(w, IDC_INSTALL_BUTTON), "an Install button to press");
            s.Check(!WizardDriver::ItemVisible(w, IDC_FINISH_BUTTON), "a Finish button to press");
            s.Check((GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0, "no taskbar button");
        }
        s.Check(WriteFileBytes(go, "go"), "cannot write " + go);
    }, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::RunEnded);
    EXPECT_EQ(ExitCodeOf(outcome), 0u);
    std::string marker;
    EXPECT_TRUE(ReadFileBytes(ran, marker)) << "the run's program did not run to its end";
    EXPECT_TRUE(ReadFileBytes(dir.Path() + "finished.txt", marker)) << "the finish list did not run";
    EXPECT_FALSE(ReadFileBytes(dir.Path() + "skipped.txt", marker)) << "SkipIfSilent ran in a passive run";
}

// A repair of a product that is not installed runs nothing: 1605.
TEST_F(SetupDialogTest, SilentRepairOfAProductNotInstalledRunsNothing) {
    SetupController controller;
    controller.SetRunMode(RUN_MODE_REPAIR);
    controller.SetSilent(1);
    Seen seen;
    SetupOutcome outcome = RunWizard(controller, ScriptOptions(), [](WizardDriver&, Seen&) {}, seen);
    Report(seen);
    EXPECT_EQ(outcome.end, SetupEnd::RunEnded);
    EXPECT_EQ(ExitCodeOf(outcome), 1605u);
    EXPECT_EQ(controller.LastRunResult(), ERR_PRODUCT_NOT_INSTALLED);
}

TEST_F(SetupDialogTest, ProgressCallbackAnswersAStopWithAbort) {
    ActionProgress progress;
    progress.name.AssignAnsi("File");
    g_stopRequested = 1;
    EXPECT_EQ(OnSetupProgress(&progress, nullptr), PROGRESS_ANSWER_ABORT);
    g_stopRequested = 0;
}

}  // namespace

namespace {

TEST_F(SetupDialogTest, ProgressCallbackWithoutTheWizardSaysSo) {
    // A bag without the wizard's record: the callback reports it in a box
    // captioned with the element's name and lets the run go on.
    ActionProgress progress;
    progress.name.AssignAnsi("File");
    progress.result = 5;
    PropertyBag bag(64);
    g_stopRequested = 0;
    WizardDriver driver(GetCurrentThreadId());
    std::wstring caption, text;
    std::thread answer([&] {
        HWND box = driver.WaitForMessageBox(kWait);
        if (!box) return;
        caption = WizardDriver::Text(box);
        text = WizardDriver::ItemText(box, 0xFFFF);
        WizardDriver::Answer(box, IDOK);
    });
    int result = OnSetupProgress(&progress, &bag);
    answer.join();
    EXPECT_EQ(result, PROGRESS_ANSWER_CONTINUE);
    EXPECT_EQ(caption, L"File");
    EXPECT_EQ(text, L"Ptr is NULL");
}

}  // namespace

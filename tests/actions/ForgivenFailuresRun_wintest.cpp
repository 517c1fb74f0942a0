// A main list run the way the wizard runs it: through the runner with the
// wizard's own progress callback. The trusted-site actions and the task
// commands fail here, as they do under Wine (the test's own zone managers
// and Task Scheduler answer what Wine's answer, so the run is the same on
// any system); the wizard lets the list go on after any failure of those
// kinds, and the steps after them still run.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "FakeTaskScheduler.h"
#include "FakeZoneManagers.h"
#include "TestSupport.h"
#include "app/ActionRunner.h"
#include "app/SetupController.h"
#include "app/SetupDialog.h"
#include "app/SetupWorker.h"
#include "appcore/PropertyBag.h"

namespace {

bool Exists(const std::string& path) {
    std::u16string wide = U16(path);
    return GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str())) != INVALID_FILE_ATTRIBUTES;
}

// The results the runner reported after each Execute, "Name result".
std::vector<std::string> g_results;

// Records what the runner reports and answers exactly as the wizard does.
int WizardCallback(ActionProgress* progress, PropertyBag* bag) {
    if (progress->phase == PROGRESS_PHASE_AFTER) {
        char line[96];
        snprintf(line, sizeof(line), "%s 0x%08X", progress->name.Ansi(), static_cast<unsigned>(progress->result));
        g_results.push_back(line);
    }
    return OnSetupProgress(progress, bag);
}

class ForgivenFailuresRun : public ::testing::Test {
protected:
    void SetUp() override {
        g_results.clear();
        g_stopRequested = 0;
        ControllerSeams seams;
        seams.isAdministrator = [] { return 1; };
        seams.messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; };
        seams.selfDelete = [] { return 1; };
        controller.SetSeams(seams);
        controller.SetRunMode(RUN_MODE_INSTALL);
        ASSERT_FALSE(dir.Path().empty());
        ASSERT_TRUE(WriteFileBytes(dir.Path() + "a.txt", "alpha"));
        // The wizard finds itself in the bag; it has no window here, so
        // its progress bar is not drawn.
        ASSERT_EQ(0u, bag.SetPointer(PROPERTY_TAG_DIALOG, &dialog));
        // Wine's answers: zone mappings and the completion of a task's save
        // are not implemented, and a task that is not there cannot be
        // started or ended.
        zones.world.mapAnswer = E_NOTIMPL;
        tasks.world.saveCompletedAnswer = E_NOTIMPL;
        tasks.world.activateAnswer = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }

    void Load(const std::string& list) {
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n<SetupInfo>"
            "<ProductCode>{ZS-TEST-PRODUCT}</ProductCode><ProductName>Hello</ProductName>"
            "<Publisher>Pelmora</Publisher><Version>1.0.0.1</Version><InstallDir>$(srcroot)App</InstallDir>"
            "<D>" + dir.Path() + "</D><Task>" + task + "</Task></SetupInfo>\n"
            "<ActionDescString>"
            "<AddTrustedSite><en_us>Trust $[url]</en_us></AddTrustedSite>"
            "<DelTrustedSite><en_us>Distrust $[url]</en_us></DelTrustedSite>"
            "<SetAppTaskScheduler><en_us>Task $[name] $[type]</en_us></SetAppTaskScheduler>"
            "<File><en_us>Copy $[src]</en_us></File>"
            "<DelFile><en_us>Delete $[src]</en_us></DelFile>"
            "</ActionDescString>\n"
            "<Action name=\"Insall\">" + list + "</Action>\n</Config>\n";
        SetupScript& script = controller.Script();
        ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(script.SetFolderVariables(dir.Path().c_str()));
        ASSERT_EQ(0u, script.Resolve());
    }

    fakecom::FakeZoneManagers zones;
    fakecom::FakeTaskScheduler tasks;
    TempDir dir;
    SetupController controller;
    SetupDialog dialog{GetModuleHandleW(nullptr), &controller};
    PropertyBag bag{256};
    std::string task = "ZsRunTask" + std::to_string(GetCurrentProcessId());
};

TEST_F(ForgivenFailuresRun, ListGoesOnAfterTrustedSiteAndTaskFailures) {
    Load("<AddTrustedSite Url=\"http://*.zs-run.example\"/>"
         "<SetAppTaskScheduler Name=\"$(Task)\" Type=\"Create\" AppPath=\"C:\\windows\\system32\\cmd.exe\""
         " Param=\"/c exit\" Interval=\"15\"/>"
         "<SetAppTaskScheduler Name=\"$(Task)Missing\" Type=\"Run\"/>"
         "<SetAppTaskScheduler Name=\"$(Task)Missing\" Type=\"End\"/>"
         "<SetAppTaskScheduler Name=\"$(Task)\" Type=\"Delete\"/>"
         "<DelTrustedSite Url=\"http://*.zs-run.example\"/>"
         "<File Src=\"$(D)a.txt\" Dest=\"$(D)b.txt\"/>"
         "<DelFile Src=\"$(D)a.txt\"/>");
    EXPECT_EQ(1, controller.RunActionList(WizardCallback, &bag));
    EXPECT_EQ(0u, controller.LastRunResult());
    EXPECT_EQ(std::vector<std::string>({
                  "AddTrustedSite 0x80004001",       // zone mappings are not implemented
                  "SetAppTaskScheduler 0x80004001",  // saved, but the save not completed
                  "SetAppTaskScheduler 0x80070002",  // no such task to run
                  "SetAppTaskScheduler 0x80070002",  // nor to end
                  "SetAppTaskScheduler 0x00000000",  // the created task deleted
                  "DelTrustedSite 0x80004001",
                  "File 0x00000000",
                  "DelFile 0x00000000",
              }),
              g_results);
    EXPECT_TRUE(Exists(dir.Path() + "b.txt"));
    EXPECT_FALSE(Exists(dir.Path() + "a.txt"));
}

TEST_F(ForgivenFailuresRun, AFailureOfAnotherKindStillEndsTheList) {
    Load("<AddTrustedSite Url=\"http://*.zs-run.example\"/>"
         "<File Src=\"$(D)missing.txt\" Dest=\"$(D)b.txt\"/>"
         "<DelFile Src=\"$(D)a.txt\"/>");
    EXPECT_EQ(0, controller.RunActionList(WizardCallback, &bag));
    EXPECT_EQ(ERR_CANCELLED, controller.LastRunResult());
    ASSERT_EQ(2u, g_results.size());
    EXPECT_EQ("AddTrustedSite 0x80004001", g_results[0]);
    EXPECT_TRUE(Exists(dir.Path() + "a.txt"));
}

}  // namespace

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControllerTest.h"
#include "sysutil/Handles.h"

using namespace ctltest;

namespace {

// Records what the callback sees and answers as the test says.
struct Recorder {
    std::vector<std::string> events;  // "name phase result done/total"
    std::vector<std::string> descriptions;
    std::function<int(const ActionProgress&)> answer;
    SetupController* controller = nullptr;
    int rollbackReports = 0;
};

int RecordingCallback(ActionProgress* progress, PropertyBag* bag) {
    Recorder* recorder = static_cast<Recorder*>(bag->GetPointer(PROPERTY_TAG_DIALOG));
    // The undoing of a run that did not complete is reported too; these
    // tests are about the steps.
    if (progress->phase == PROGRESS_PHASE_ROLLBACK) {
        ++recorder->rollbackReports;
        return PROGRESS_ANSWER_CONTINUE;
    }
    char line[160];
    snprintf(line, sizeof(line), "%s %u %d %u/%u", progress->name.Ansi(), progress->phase,
             static_cast<int>(progress->result), progress->done, progress->total);
    recorder->events.push_back(line);
    if (progress->phase == PROGRESS_PHASE_BEFORE && progress->result == 0)
        recorder->descriptions.push_back(Utf8(progress->description));
    return recorder->answer ? recorder->answer(*progress) : PROGRESS_ANSWER_CONTINUE;
}

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Seams() = SeamLog();
        UseTestSeams(controller);
        controller.SetRunMode(RUN_MODE_INSTALL);
        ASSERT_FALSE(dir.Path().empty());
        ASSERT_TRUE(WriteFileBytes(dir.Path() + "a.txt", "alpha"));
        recorder.controller = &controller;
        bag.SetPointer(PROPERTY_TAG_DIALOG, &recorder);
    }
    void TearDown() override {
        controller.SetRunMode(RUN_MODE_INSTALL);
        controller.Cleanup();
    }

    // Loads a script whose lists refer to the test's directory as $(D).
    void Load(const std::string& rest, bool withDescriptions = true) {
        const std::string descriptions =
            "<ActionDescString>"
            "<File><en_us>Copy $[src] to $[dest]</en_us></File>"
            "<DelFile><en_us>Delete $[src]</en_us></DelFile>"
            "<DelDir><en_us>Remove $[src]</en_us></DelDir>"
            "</ActionDescString>";
        const std::string text =
            ScriptText(ProductInfo() + "<D>" + dir.Path() + "</D>",
                       (withDescriptions ? descriptions : "") + rest);
        SetupScript& script = controller.Script();
        ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(script.SetFolderVariables(dir.Path().c_str()));
        ASSERT_EQ(0u, script.Resolve());
    }
    std::string Copy(const std::string& to) {
        return "<File Src=\"$(D)a.txt\" Dest=\"$(D)" + to + "\"/>";
    }
    int Run() { return controller.RunActionList(RecordingCallback, &bag); }
    bool Has(const std::string& name) { return Exists(dir.Path() + name); }

    TempDir dir;
    SetupController controller;
    Recorder recorder;
    PropertyBag bag{2048};
};

TEST_F(RunnerTest, MainListReportsEachActionBeforeAndAfter) {
    Load("<Action name=\"Insall\">" + Copy("one.txt") + Copy("two.txt") +
         "<DelFile Src=\"$(D)missing.txt\"/></Action>"
         "<Action name=\"Uninstall\">" + Copy("wrong.txt") + "</Action>");
    ASSERT_EQ(1, Run());
    EXPECT_EQ(0u, controller.LastRunResult());
    EXPECT_EQ((std::vector<std::string>{"File 0 0 0/3", "File 1 0 1/3", "File 0 0 1/3",
                                        "File 1 0 2/3", "DelFile 0 0 2/3", "DelFile 1 0 3/3"}),
              recorder.events);
    EXPECT_EQ("Copy " + dir.Path() + "a.txt to " + dir.Path() + "one.txt", recorder.descriptions[0]);
    EXPECT_EQ("alpha", Read(dir.Path() + "two.txt"));
    EXPECT_FALSE(Has("wrong.txt"));
    EXPECT_FALSE(controller.RestartNeeded());
}

TEST_F(RunnerTest, ListsByRunMode) {
    Load("<Action name=\"Insall\">" + Copy("install.txt") + "</Action>"
         "<Action name=\"Install Finish\">" + Copy("install-finish.txt") + "</Action>"
         "<Action name=\"Uninstall\">" + Copy("uninstall.txt") + "</Action>"
         "<Action name=\"Uninstall Finish\">" + Copy("uninstall-finish.txt") + "</Action>"
         "<Action name=\"Install\">" + Copy("spelled-right.txt") + "</Action>");
    ASSERT_EQ(1, Run());
    ASSERT_EQ(1, controller.RunFinishList());
    EXPECT_TRUE(Has("install.txt"));
    EXPECT_TRUE(Has("install-finish.txt"));
    EXPECT_FALSE(Has("spelled-right.txt"));
    EXPECT_FALSE(Has("uninstall.txt"));

    controller.SetRunMode(RUN_MODE_UNINSTALL);
    ASSERT_EQ(1, Run());
    ASSERT_EQ(1, controller.RunFinishList());
    EXPECT_TRUE(Has("uninstall.txt"));
    EXPECT_TRUE(Has("uninstall-finish.txt"));

    // An upgrade runs the install lists; a repair of a product that is not
    // installed and the uninstaller's own mode run nothing.
    DeleteFileW(W(dir.Path() + "install.txt").c_str());
    DeleteFileW(W(dir.Path() + "install-finish.txt").c_str());
    controller.SetRunMode(RUN_MODE_UPGRADE);
    ASSERT_EQ(1, Run());
    ASSERT_EQ(1, controller.RunFinishList());
    EXPECT_TRUE(Has("install.txt"));
    EXPECT_TRUE(Has("install-finish.txt"));
    const struct {
        int32_t mode;
        ResultCode result;
    } nothing[] = {{RUN_MODE_REPAIR, ERR_PRODUCT_NOT_INSTALLED}, {RUN_MODE_UNINSTALLER, ERR_NOT_FOUND}};
    for (const auto& c : nothing) {
        controller.SetRunMode(c.mode);
        recorder.events.clear();
        EXPECT_EQ(0, Run()) << c.mode;
        EXPECT_EQ(c.result, controller.LastRunResult()) << c.mode;
        EXPECT_EQ(0, controller.RunFinishList()) << c.mode;
        EXPECT_TRUE(recorder.events.empty());
    }
}

TEST_F(RunnerTest, MissingSectionsRunNothing) {
    Load("<Action name=\"Insall\">" + Copy("x.txt") + "</Action>", false);
    EXPECT_EQ(0, Run());
    EXPECT_EQ(ERR_NOT_FOUND, controller.LastRunResult());
    EXPECT_FALSE(Has("x.txt"));
    EXPECT_EQ(0, controller.RunFinishList());  // no "Install Finish"

    // A list without children is a success without a callback.
    Load("<Action name=\"Insall\"></Action><Action name=\"Install Finish\"/>");
    EXPECT_EQ(1, Run());
    EXPECT_EQ(1, controller.RunFinishList());
    EXPECT_TRUE(recorder.events.empty());
}

// Every element of the main and the finish list is made, read and
// described before the first action: a bad one anywhere runs nothing.
TEST_F(RunnerTest, ABadElementAnywhereRunsNothing) {
    const struct {
        std::string lists;
        ResultCode result;
    } cases[] = {
        // An element that is no action kind, halfway through the list.
        {"<Action name=\"Insall\">" + Copy("before.txt") + "<CreateUninstall Src=\"x\"/>" +
             Copy("after.txt") + "</Action>",
         ERR_NOT_FOUND},
        // A missing attribute.
        {"<Action name=\"Insall\">" + Copy("before.txt") + "<File Src=\"$(D)a.txt\"/>" +
             Copy("after.txt") + "</Action>",
         ERR_XML_NO_ATTRIBUTE},
        // A misspelt element in the finish list stops the main list too.
        {"<Action name=\"Insall\">" + Copy("before.txt") + Copy("after.txt") +
             "</Action><Action name=\"Install Finish\"><file Src=\"x\"/>" + Copy("finish.txt") +
             "</Action>",
         ERR_NOT_FOUND},
    };
    for (const auto& c : cases) {
        Load(c.lists);
        recorder.events.clear();
        EXPECT_EQ(0, Run()) << c.lists;
        EXPECT_EQ(c.result, controller.LastRunResult()) << c.lists;
        EXPECT_TRUE(recorder.events.empty()) << c.lists;
        EXPECT_FALSE(Has("before.txt")) << c.lists;
        EXPECT_FALSE(Has("after.txt")) << c.lists;
    }
}

TEST_F(RunnerTest, AnElementWithoutItsDescriptionRunsNothing) {
    // No template for the kind: the script is incomplete.
    Load("<ActionDescString><File><en_us>Copy</en_us></File></ActionDescString>"
         "<Action name=\"Insall\">" + Copy("one.txt") + "<DelDir Src=\"$(D)gone\"/>" +
             Copy("three.txt") + "</Action>",
         false);
    EXPECT_EQ(0, Run());
    EXPECT_EQ(ERR_SCRIPT_INCOMPLETE, controller.LastRunResult());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(Has("one.txt"));
    EXPECT_FALSE(Has("three.txt"));
}

// Run on its own, the finish list still passes over what it does not know.
TEST_F(RunnerTest, TheFinishListAloneSkipsAnUnknownElement) {
    Load("<Action name=\"Install Finish\"><file Src=\"x\"/>" + Copy("finish.txt") + "</Action>");
    EXPECT_EQ(1, controller.RunFinishList());
    EXPECT_TRUE(Has("finish.txt"));
}

TEST_F(RunnerTest, CallbackAnswers) {
    const std::string list = "<Action name=\"Insall\">" + Copy("one.txt") +
                             "<File Src=\"$(D)missing.txt\" Dest=\"$(D)m.txt\"/>" + Copy("two.txt") +
                             "</Action>";
    Load(list);

    // Go on: a failed action is forgiven and the run succeeds.
    ASSERT_EQ(1, Run());
    EXPECT_EQ("File 1 2 2/3", recorder.events[3]);
    EXPECT_TRUE(Has("two.txt"));

    // Abort after the failure: cancelled, nothing after it runs.
    DeleteFileW(W(dir.Path() + "two.txt").c_str());
    recorder.events.clear();
    recorder.answer = [](const ActionProgress& p) {
        return p.result != 0 ? PROGRESS_ANSWER_ABORT : PROGRESS_ANSWER_CONTINUE;
    };
    EXPECT_EQ(0, Run());
    EXPECT_EQ(ERR_CANCELLED, controller.LastRunResult());
    EXPECT_EQ(4u, recorder.events.size());
    EXPECT_FALSE(Has("two.txt"));

    // Abort before an action: it does not execute.
    recorder.events.clear();
    recorder.answer = [](const ActionProgress& p) {
        return p.phase == PROGRESS_PHASE_BEFORE && p.done == 2 ? PROGRESS_ANSWER_ABORT : 42;
    };
    EXPECT_EQ(0, Run());
    EXPECT_EQ(ERR_CANCELLED, controller.LastRunResult());
    EXPECT_EQ(5u, recorder.events.size());
    EXPECT_FALSE(Has("two.txt"));
}

TEST_F(RunnerTest, RepeatRunsTheSameActionAgain) {
    Load("<Action name=\"Insall\">" + Copy("one.txt") + Copy("two.txt") + "</Action>");
    int repeats = 0;
    recorder.answer = [&repeats](const ActionProgress& p) {
        if (p.phase == PROGRESS_PHASE_AFTER && p.done == 1 && repeats < 2) {
            ++repeats;
            return PROGRESS_ANSWER_REPEAT;
        }
        return PROGRESS_ANSWER_CONTINUE;
    };
    ASSERT_EQ(1, Run());
    EXPECT_EQ((std::vector<std::string>{"File 0 0 0/2", "File 1 0 1/2", "File 0 0 0/2",
                                        "File 1 0 1/2", "File 0 0 0/2", "File 1 0 1/2",
                                        "File 0 0 1/2", "File 1 0 2/2"}),
              recorder.events);
    // Described afresh each time, from the same element.
    EXPECT_EQ(recorder.descriptions[0], recorder.descriptions[2]);
}

TEST_F(RunnerTest, StopRequests) {
    Load("<Action name=\"Insall\">" + Copy("one.txt") + Copy("two.txt") + "</Action>"
         "<Action name=\"Install Finish\">" + Copy("finish.txt") + "</Action>");
    // Requested while the first action runs: it finishes; the wizard's
    // callback then answers abort.
    recorder.answer = [this](const ActionProgress& p) {
        if (p.phase == PROGRESS_PHASE_BEFORE) controller.RequestStop();
        return controller.StopRequested() && p.phase == PROGRESS_PHASE_AFTER ? PROGRESS_ANSWER_ABORT
                                                                             : PROGRESS_ANSWER_CONTINUE;
    };
    EXPECT_EQ(0, Run());
    EXPECT_EQ(ERR_CANCELLED, controller.LastRunResult());
    // The step that finished is undone with the run.
    EXPECT_FALSE(Has("one.txt"));
    EXPECT_FALSE(Has("two.txt"));
    EXPECT_GT(recorder.rollbackReports, 0);

    // The request stays: later runs end before their first action, as
    // cancelled runs (a list that did not run has not done its work).
    recorder.events.clear();
    EXPECT_EQ(0, Run());
    EXPECT_EQ(ERR_CANCELLED, controller.LastRunResult());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(1, controller.RunFinishList());
    EXPECT_FALSE(Has("finish.txt"));
}

TEST_F(RunnerTest, WithoutCallbackTheLastActionDecides) {
    Load("<Action name=\"Insall\"><File Src=\"$(D)missing.txt\" Dest=\"$(D)m.txt\"/>" + Copy("one.txt") +
         "</Action>"
         "<Action name=\"Uninstall\">" + Copy("two.txt") +
         "<File Src=\"$(D)missing.txt\" Dest=\"$(D)m.txt\"/></Action>");
    EXPECT_EQ(1, controller.RunActionList(nullptr, nullptr));
    controller.SetRunMode(RUN_MODE_UNINSTALL);
    EXPECT_EQ(0, controller.RunActionList(nullptr, nullptr));
    EXPECT_EQ(static_cast<ResultCode>(ERROR_FILE_NOT_FOUND), controller.LastRunResult());
}

TEST_F(RunnerTest, FinishListStopsAtTheFirstFailure) {
    Load("<Action name=\"Install Finish\">" + Copy("one.txt") +
         "<File Src=\"$(D)missing.txt\" Dest=\"$(D)m.txt\"/>" + Copy("two.txt") + "</Action>");
    EXPECT_EQ(0, controller.RunFinishList());
    EXPECT_TRUE(Has("one.txt"));
    EXPECT_FALSE(Has("two.txt"));
    EXPECT_TRUE(recorder.events.empty());

    // Parse failures surface from Execute here.
    Load("<Action name=\"Install Finish\"><File Src=\"$(D)a.txt\"/>" + Copy("three.txt") + "</Action>");
    EXPECT_EQ(0, controller.RunFinishList());
    EXPECT_FALSE(Has("three.txt"));
}

// SkipIfSilent leaves a finish step out of silent runs only, whatever the
// step's kind; the steps after it still run.
TEST_F(RunnerTest, FinishListLeavesOutSkipIfSilentStepsInASilentRun) {
    Load("<Action name=\"Install Finish\">"
         "<File Src=\"$(D)a.txt\" Dest=\"$(D)skipped.txt\" SkipIfSilent=\"TRUE\"/>"
         "<DelDir Src=\"$(D)gone\" CheckIsEmpty=\"false\" SkipIfSilent=\"true\"/>"
         "<File Src=\"$(D)a.txt\" Dest=\"$(D)kept.txt\" SkipIfSilent=\"false\"/>" + Copy("last.txt") +
         "</Action>");
    ASSERT_TRUE(CreateDirectoryW(W(dir.Path() + "gone").c_str(), nullptr));
    controller.SetSilent(1);
    EXPECT_EQ(1, controller.RunFinishList());
    EXPECT_FALSE(Has("skipped.txt"));
    EXPECT_TRUE(Has("gone"));
    EXPECT_TRUE(Has("kept.txt"));
    EXPECT_TRUE(Has("last.txt"));

    // With someone at the screen every step runs.
    controller.SetSilent(0);
    EXPECT_EQ(1, controller.RunFinishList());
    EXPECT_TRUE(Has("skipped.txt"));
    EXPECT_FALSE(Has("gone"));
}

TEST_F(RunnerTest, WithoutAdministratorRightsNothingRuns) {
    Load("<CustomString><IDS_NEED_ADMIN><en_us>Run me as administrator</en_us></IDS_NEED_ADMIN>"
         "</CustomString><Action name=\"Insall\">" + Copy("one.txt") + "</Action>");
    Seams().administrator = 0;
    EXPECT_EQ(0, Run());
    EXPECT_EQ(ERR_FAILED, controller.LastRunResult());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(Has("one.txt"));
    ASSERT_EQ(1u, Seams().boxes.size());
    EXPECT_EQ("Hello|Run me as administrator|" + std::to_string(MB_ICONERROR), Seams().boxes[0]);

    // A script without the texts: the built-in ones.
    const std::string bare = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><SetupInfo/></Config>";
    ASSERT_EQ(0u, controller.Script().LoadFromMemory(bare.data(), bare.size()));
    ASSERT_EQ(0u, controller.Script().Resolve());
    EXPECT_EQ(0, Run());
    ASSERT_EQ(2u, Seams().boxes.size());
    EXPECT_EQ("Tips|The program need administrator privileges for running!|" +
                  std::to_string(MB_ICONERROR),
              Seams().boxes[1]);
}

TEST_F(RunnerTest, TheTestProcessIsAnAdministrator) {
    // Wine runs every program as an administrator.
    EXPECT_NE(0, controller.IsAdministrator());
    // The thread's own token is back afterwards.
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_TOKEN), GetLastError());
}

TEST_F(RunnerTest, FilesLeftForTheNextRestartAreReported) {
    const std::string locked = dir.Path() + "locked.txt";
    ASSERT_TRUE(WriteFileBytes(locked, "in use"));
    Load("<Action name=\"Insall\"><DelFile Src=\"$(D)locked.txt\"/></Action>");
    {
        UniqueHandle holder(CreateFileW(W(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.IsValid());
        ASSERT_EQ(1, Run());
    }
    EXPECT_TRUE(controller.RestartNeeded());
}

TEST_F(RunnerTest, CleanupLeavesThePackageDirectoryWhileAListRuns) {
    // The package directory of a prepared setup, with a list whose action
    // asks for the clean-up while it runs (as a closing window would).
    const std::string package = BuildPackage(
        {{"PackageFiles/SetupScript.xml",
          ScriptText(ProductInfo(), "<ActionDescString><File><en_us>c</en_us></File></ActionDescString>"
                                    "<Action name=\"Insall\"><File Src=\"$(srcroot)PackageFiles\\a.txt\" "
                                    "Dest=\"" + dir.Path() + "copied.txt\"/></Action>")},
         {"PackageFiles/a.txt", "payload"}});
    ASSERT_EQ(1, controller.PrepareSetupFromData(reinterpret_cast<const uint8_t*>(package.data()),
                                                 package.size(), u"\\PackageFiles\\SetupScript.xml", 0));
    EncodedString packageDir;
    controller.GetPackageDir(packageDir);
    recorder.answer = [this](const ActionProgress& p) {
        if (p.phase == PROGRESS_PHASE_BEFORE) controller.Cleanup();
        return PROGRESS_ANSWER_CONTINUE;
    };
    EXPECT_EQ(1, Run());
    EXPECT_EQ("payload", Read(dir.Path() + "copied.txt"));
    EXPECT_TRUE(Exists(Utf8(packageDir)));
    EXPECT_FALSE(controller.IsRunning());
    controller.Cleanup();
    EXPECT_FALSE(Exists(Utf8(packageDir)));
}

}  // namespace

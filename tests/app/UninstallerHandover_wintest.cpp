// The temporary uninstaller copy's side of the hand-over, through the
// controller, with a real uninstall entry, a real reservation in %TEMP% and
// a stand-in for the installed uninstaller: the image moves out of the way
// only on marks that name the installed uninstaller and an empty
// reservation; it stays parked after a list that succeeded and comes back
// after one that did not, a stop between steps included; and the copy
// reports its end through the launcher's pipe once.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "ControllerTest.h"
#include "app/TempNames.h"
#include "app/UninstallerCopy.h"
#include "app/UninstallerHandoff.h"
#include "sysutil/Handles.h"
#include "sysutil/RegistryOps.h"

using namespace ctltest;

namespace {

constexpr char16_t kProductCode[] = u"{ZS-TEST-HANDOVER}";
constexpr char kImage[] = "the installed uninstaller's image";

// Returns a location under HKEY_LOCAL_MACHINE in the product's uninstall key; a null valueName
// gives an empty value name, which TearDown and the case loops use to address the whole key for
// DeleteRegistryTree.
RegistryLocation EntryValue(const char16_t* valueName) {
    RegistryLocation location;
    location.root = HKEY_LOCAL_MACHINE;
    location.subKey = std::u16string(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode;
    location.valueName = valueName ? valueName : u"";
    location.key64 = 0;
    return location;
}

// Carries the current test's answer to progress calls; HookCallback reaches it through the
// PROPERTY_TAG_DIALOG pointer of the bag handed to RunActionList, and an empty answer means
// continue.
struct StepHook {
    std::function<int(const ActionProgress&)> answer;
};

// The bag must already hold a StepHook under PROPERTY_TAG_DIALOG, as SetUp and the case loop set
// it, before RunActionList calls this.
int HookCallback(ActionProgress* progress, PropertyBag* bag) {
    StepHook* hook = static_cast<StepHook*>(bag->GetPointer(PROPERTY_TAG_DIALOG));
    return hook->answer ? hook->answer(*progress) : PROGRESS_ANSWER_CONTINUE;
}

class HandoverTest : public ::testing::Test {
protected:
    // SetUp writes the launcher file holding kImage, points the entry's UninstallString at it and
    // reserves a parking name in %TEMP%; the marks are only handed over later by Mark, so a test
    // can still change them first.
    void SetUp() override {
        Seams() = SeamLog();
        UseTestSeams(controller);
        controller.SetRunMode(RUN_MODE_UNINSTALL);
        launcher = dir.Path() + "uninstall.exe";
        ASSERT_TRUE(WriteFileBytes(launcher, kImage));
        ASSERT_TRUE(WriteFileBytes(dir.Path() + "one.txt", "1"));
        ASSERT_TRUE(WriteFileBytes(dir.Path() + "two.txt", "2"));
        RegistryLocation command = EntryValue(u"UninstallString");
        // The command is stored quoted, so the handover has to take the path out of the quotes to
        // compare it with the launcher mark.
        ASSERT_EQ(0u, WriteRegistryString(&command, u"\"" + U16(launcher) + u"\""));

        std::u16string temp, reserved;
        ASSERT_TRUE(TemporaryDirectory(temp));
        // The reserved name is the only parking place the handover should accept; TearDown deletes
        // whatever is left there.
        ASSERT_EQ(0u, ReserveUninstallerCopyName(temp, nullptr, reserved));
        parking = U8(reserved);

        // Mark passes this same path as the controller's own path, so the marks describe this
        // process as the copy; the pipe test passes another path to show the case where they do
        // not.
        marks.copyPath = u"C:\\Temp\\Uninstallation_0000ABCD.exe";
        marks.launcherPath = U16(launcher);
        marks.parkingPath = reserved;
        bag.SetPointer(PROPERTY_TAG_DIALOG, &hook);
    }
    // The whole key goes, with every value a test wrote, and the run mode goes back to install
    // before Cleanup, in that order.
    void TearDown() override {
        RegistryLocation key = EntryValue(nullptr);
        DeleteRegistryTree(&key);
        DeleteFileW(W(parking).c_str());
        controller.SetRunMode(RUN_MODE_INSTALL);
        controller.Cleanup();
    }

    // The uninstall list: two deletions in the stand-in directory, and what
    // `extra` adds.
    void Load(const std::string& extra = "") {
        // Both deletions come before `extra`, so a failing extra step runs only after both files
        // are gone.
        const std::string text = ScriptText(
            ProductInfo() + "<D>" + dir.Path() + "</D>",
            "<ActionDescString><DelFile><en_us>Delete $[src]</en_us></DelFile>"
            "<File><en_us>Copy $[src]</en_us></File></ActionDescString>"
            "<Action name=\"Uninstall\"><DelFile Src=\"$(D)one.txt\"/><DelFile Src=\"$(D)two.txt\"/>" +
                extra + "</Action>");
        SetupScript& script = controller.Script();
        ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(script.SetFolderVariables(dir.Path().c_str()));
        ASSERT_EQ(0u, script.Resolve());
        controller.Context().productCode = EncodedString::FromWide(kProductCode, 65001);
    }
    // Handing over the marks is the only step that makes the controller a temporary copy; a test
    // that skips it never parks anything.
    void Mark() { controller.Handover().ReadMarks(marks, marks.copyPath, true); }
    // Every progress call of the list goes through HookCallback to hook.answer.
    int Run() { return controller.RunActionList(HookCallback, &bag); }
    bool Has(const std::string& name) { return Exists(dir.Path() + name); }

    TempDir dir;
    SetupController controller;
    UnattendedSwitches marks;
    std::string launcher, parking;
    StepHook hook;
    PropertyBag bag{2048};
};

// The image has to be parked before the first step and must still be parked after a list that
// succeeded.
TEST_F(HandoverTest, TheImageStaysParkedOnlyAfterAListThatSucceeded) {
    Load();
    Mark();
    ASSERT_TRUE(controller.IsTemporaryCopy());
    bool parkedWhileRunning = false;
    hook.answer = [&](const ActionProgress&) {
        // Overwritten at each call, so the value reflects the last progress call of the run.
        parkedWhileRunning = !Exists(launcher) && Read(parking) == kImage;
        return PROGRESS_ANSWER_CONTINUE;
    };
    ASSERT_EQ(1, Run());
    EXPECT_TRUE(parkedWhileRunning);
    EXPECT_FALSE(Has("one.txt"));
    EXPECT_FALSE(Has("two.txt"));
    // The launcher deletes its parked image once it has ended.
    EXPECT_FALSE(Exists(launcher));
    EXPECT_EQ(kImage, Read(parking));
}

// A list that did not do its work gives the product its uninstaller back,
// and what its steps deleted, however it ended; a stop seen between steps
// is a cancellation.
TEST_F(HandoverTest, ImageComesBackAfterAListThatDidNotSucceed) {
    // A null answer means the list runs with no callback at all; result is the LastRunResult the
    // case expects.
    const struct {
        const char* what;
        std::string extra;  // after the two deletions
        std::function<int(SetupController&, const ActionProgress&)> answer;  // null: no callback
        ResultCode result;
    } cases[] = {
        {"a stop asked for during the first step",
         "",
         [](SetupController& c, const ActionProgress& p) {
             // The stop is asked for before the first step, while the callback itself still says
             // continue; the controller has to notice it between steps and end with ERR_CANCELLED.
             if (p.phase == PROGRESS_PHASE_BEFORE && p.done == 0) c.RequestStop();
             return PROGRESS_ANSWER_CONTINUE;
         },
         ERR_CANCELLED},
        {"the wizard's abort",
         "",
         [](SetupController&, const ActionProgress& p) {
             // Aborts after the first step has finished, so at least one deletion has happened and
             // has to be undone.
             return p.phase == PROGRESS_PHASE_AFTER ? PROGRESS_ANSWER_ABORT : PROGRESS_ANSWER_CONTINUE;
         },
         ERR_CANCELLED},
        {"a failing last step",
         "<File Src=\"$(D)missing.txt\" Dest=\"$(D)m.txt\"/>",
         nullptr,
         static_cast<ResultCode>(ERROR_FILE_NOT_FOUND)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new controller, new files and a new reservation, because a failed case
        // moves the image back out of its reservation and leaves it gone.
        SetupController fresh;
        UseTestSeams(fresh);
        fresh.SetRunMode(RUN_MODE_UNINSTALL);
        ASSERT_TRUE(WriteFileBytes(dir.Path() + "one.txt", "1"));
        ASSERT_TRUE(WriteFileBytes(dir.Path() + "two.txt", "2"));
        std::u16string temp, reserved;
        ASSERT_TRUE(TemporaryDirectory(temp));
        ASSERT_EQ(0u, ReserveUninstallerCopyName(temp, nullptr, reserved));
        UnattendedSwitches caseMarks = marks;
        caseMarks.parkingPath = reserved;
        fresh.Handover().ReadMarks(caseMarks, caseMarks.copyPath, true);

        const std::string text = ScriptText(
            ProductInfo() + "<D>" + dir.Path() + "</D>",
            "<ActionDescString><DelFile><en_us>Delete $[src]</en_us></DelFile>"
            "<File><en_us>Copy $[src]</en_us></File></ActionDescString>"
            "<Action name=\"Uninstall\"><DelFile Src=\"$(D)one.txt\"/><DelFile Src=\"$(D)two.txt\"/>" +
                c.extra + "</Action>");
        ASSERT_EQ(0u, fresh.Script().LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(fresh.Script().SetFolderVariables(dir.Path().c_str()));
        ASSERT_EQ(0u, fresh.Script().Resolve());
        fresh.Context().productCode = EncodedString::FromWide(kProductCode, 65001);

        bool parkedWhileRunning = false;
        StepHook caseHook;
        caseHook.answer = [&](const ActionProgress& p) {
            // Or-ed so a single call that sees the launcher gone is enough; with no callback the
            // flag stays false and its check is skipped.
            parkedWhileRunning = parkedWhileRunning || !Exists(launcher);
            return c.answer(fresh, p);
        };
        PropertyBag caseBag(2048);
        caseBag.SetPointer(PROPERTY_TAG_DIALOG, &caseHook);
        // RunActionList gives 0 in every case; the cases differ only in LastRunResult.
        EXPECT_EQ(0, c.answer ? fresh.RunActionList(HookCallback, &caseBag)
                              : fresh.RunActionList(nullptr, nullptr));
        EXPECT_EQ(c.result, fresh.LastRunResult());
        if (c.answer) {
            EXPECT_TRUE(parkedWhileRunning);
        }
        // The run did not complete: what its steps deleted is back.
        EXPECT_TRUE(Has("one.txt"));
        EXPECT_TRUE(Has("two.txt"));
        // The launcher has its image back and the reservation no longer exists, which shows the
        // image was moved back rather than copied.
        EXPECT_EQ(kImage, Read(launcher));
        EXPECT_FALSE(Exists(U8(reserved)));
        DeleteFileW(W(U8(reserved)).c_str());
        // The run mode goes back to install, as TearDown does for the fixture's controller.
        fresh.SetRunMode(RUN_MODE_INSTALL);
    }
}

// Marks anybody could write on a command line: nothing moves, nothing of
// the list runs, and the run fails.
TEST_F(HandoverTest, MarksThatMayNotBeActedOnMoveNothing) {
    // A file whose path is not the one the entry names, offered as the launcher.
    const std::string victim = dir.Path() + "victim.dll";
    ASSERT_TRUE(WriteFileBytes(victim, "not an uninstaller"));
    // Carries the same file name as the copy mark but sits in the test directory, not in %TEMP%.
    const std::string elsewhere = dir.Path() + "Uninstallation_0000ABCD.exe";
    ASSERT_TRUE(WriteFileBytes(elsewhere, ""));
    std::u16string temp;
    ASSERT_TRUE(TemporaryDirectory(temp));
    // In %TEMP%, but under a name ReserveUninstallerCopyName did not make.
    const std::string foreign = U8(temp) + "zs-handover-foreign.exe";
    ASSERT_TRUE(WriteFileBytes(foreign, ""));
    // Deleted first, so the parking path does not exist in that case.
    const std::string missing = U8(temp) + "Uninstallation_FFFFFFF0.exe";
    DeleteFileW(W(missing).c_str());

    // parkingContent is written to the parking path before the run and must read back unchanged
    // after it; "<missing>" writes nothing and is compared with what Read gives for the absent
    // file.
    const struct {
        const char* what;
        std::string launcher, parking, parkingContent;
        bool entry;
    } cases[] = {
        {"the launcher is another file", victim, parking, "", true},
        {"the product has no uninstall entry", launcher, parking, "", false},
        {"the parking place holds data", launcher, parking, "someone's data", true},
        {"the parking place is not in the temporary directory", launcher, elsewhere, "", true},
        {"the parking place has another name", launcher, foreign, "", true},
        {"the parking place does not exist", launcher, missing, "<missing>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupController fresh;
        UseTestSeams(fresh);
        fresh.SetRunMode(RUN_MODE_UNINSTALL);
        // Writing the file, even with empty content, makes it exist, so only the parking case that
        // holds data is rejected for its content.
        if (c.parkingContent != "<missing>") {
            ASSERT_TRUE(WriteFileBytes(c.parking, c.parkingContent));
        }
        RegistryLocation key = EntryValue(nullptr);
        // Only the no-entry case deletes the key; the end of the loop writes the command back so
        // later cases have their entry again.
        if (!c.entry) DeleteRegistryTree(&key);
        UnattendedSwitches caseMarks = marks;
        caseMarks.launcherPath = U16(c.launcher);
        caseMarks.parkingPath = U16(c.parking);
        fresh.Handover().ReadMarks(caseMarks, caseMarks.copyPath, true);
        const std::string text = ScriptText(
            ProductInfo() + "<D>" + dir.Path() + "</D>",
            "<ActionDescString><DelFile><en_us>Delete $[src]</en_us></DelFile></ActionDescString>"
            "<Action name=\"Uninstall\"><DelFile Src=\"$(D)one.txt\"/></Action>");
        ASSERT_EQ(0u, fresh.Script().LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(fresh.Script().SetFolderVariables(dir.Path().c_str()));
        ASSERT_EQ(0u, fresh.Script().Resolve());
        fresh.Context().productCode = EncodedString::FromWide(kProductCode, 65001);

        EXPECT_EQ(0, fresh.RunActionList(nullptr, nullptr));
        // Without an entry nothing is installed: that ends the run first.
        EXPECT_EQ(c.entry ? ERR_FAILED : ERR_PRODUCT_NOT_INSTALLED, fresh.LastRunResult());
        // Nothing of the list ran and nothing moved: the file is still there, the launcher and the
        // other file keep their bytes, and the parking content is unchanged.
        EXPECT_TRUE(Has("one.txt"));
        EXPECT_EQ(kImage, Read(launcher));
        EXPECT_EQ("not an uninstaller", Read(victim));
        EXPECT_EQ(c.parkingContent, Read(c.parking));

        if (!c.entry) {
            RegistryLocation command = EntryValue(u"UninstallString");
            ASSERT_EQ(0u, WriteRegistryString(&command, u"\"" + U16(launcher) + u"\""));
        }
        fresh.SetRunMode(RUN_MODE_INSTALL);
    }
    // Only the %TEMP% file needs deleting here; the others sit in the test directory, which
    // TempDir owns.
    DeleteFileW(W(foreign).c_str());
}

// The entry's quiet command names the uninstaller too; the launcher's path
// may come in another case.
TEST_F(HandoverTest, TheQuietCommandAndAnotherCaseNameTheUninstaller) {
    // With UninstallString removed, only the quiet command, which carries a " /S" after the quoted
    // path, can name the launcher.
    RegistryLocation command = EntryValue(u"UninstallString");
    DeleteRegistryValue(&command);
    RegistryLocation quiet = EntryValue(u"QuietUninstallString");
    ASSERT_EQ(0u, WriteRegistryString(&quiet, u"\"" + U16(launcher) + u"\" /S"));
    std::string upper = launcher;
    // The launcher mark is upper-cased, so the comparison with the entry's path has to ignore case
    // for the image to move.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    marks.launcherPath = U16(upper);
    Load();
    Mark();
    ASSERT_EQ(1, Run());
    EXPECT_FALSE(Exists(launcher));
    EXPECT_EQ(kImage, Read(parking));
}

// Through the pipe the launcher reads: one record, written once, and only by
// the marked copy; a copy that ends without reporting leaves the pipe empty.
TEST_F(HandoverTest, ReportsItsEndThroughTheLaunchersPipeOnce) {
    // An inheritable anonymous pipe; Value gives the write handle as the 32-bit number a mark
    // carries.
    struct Pipe {
        UniqueHandle read, write;
        Pipe() {
            SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
            CreatePipe(read.Receive(), write.Receive(), &inheritable, 0);
        }
        uint32_t Value() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(write.Get())); }
    };
    {
        Pipe pipe;
        UnattendedSwitches reportMarks = marks;
        reportMarks.reportHandle = pipe.Value();
        UninstallerHandover handover;
        handover.ReadMarks(reportMarks, reportMarks.copyPath, true);
        // The copy keeps the handle from the programs it starts.
        DWORD flags = 0;
        // ReadMarks has to clear the inherit flag on the handle it takes.
        ASSERT_TRUE(GetHandleInformation(pipe.write.Get(), &flags));
        EXPECT_EQ(0u, flags & HANDLE_FLAG_INHERIT);
        // The second report must not reach the pipe: only the first code is read, and the next
        // read finds the pipe closed and empty.
        handover.ReportCompletion(3010);
        handover.ReportCompletion(0);
        // Released so UniqueHandle does not close the handle a second time.
        pipe.write.Release();  // the handover owned and closed it
        uint32_t code = 0;
        ASSERT_TRUE(ReadCompletion(pipe.read.Get(), code));
        EXPECT_EQ(3010u, code);
        EXPECT_FALSE(ReadCompletion(pipe.read.Get(), code));
    }
    {
        Pipe pipe;
        UnattendedSwitches reportMarks = marks;
        reportMarks.reportHandle = pipe.Value();
        {
            UninstallerHandover handover;
            handover.ReadMarks(reportMarks, reportMarks.copyPath, true);
        }
        // The handover ended without a report; the release relies on its having closed the write
        // end, and the reader then finds nothing.
        pipe.write.Release();
        uint32_t code = 0;
        EXPECT_FALSE(ReadCompletion(pipe.read.Get(), code));
    }
    {
        // Not the copy (the mark names another file): the handle is left alone.
        Pipe pipe;
        UnattendedSwitches reportMarks = marks;
        reportMarks.reportHandle = pipe.Value();
        UninstallerHandover handover;
        // The own path differs from the copy mark, so this process is not the copy, nothing is
        // written and the write handle stays open.
        handover.ReadMarks(reportMarks, u"C:\\Downloads\\Setup.exe", true);
        handover.ReportCompletion(0);
        uint32_t code = 0;
        EXPECT_FALSE(ReadCompletion(pipe.read.Get(), code));
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(pipe.write.Get(), &flags));
    }
    {
        // A handle that is no pipe is not taken.
        TempDir other;
        // A file handle offered as the report handle; if the handover took it or wrote to it, the
        // file would not stay empty.
        UniqueHandle file(CreateFileW(W(other.Path() + "f.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.IsValid());
        UnattendedSwitches reportMarks = marks;
        reportMarks.reportHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file.Get()));
        {
            UninstallerHandover handover;
            handover.ReadMarks(reportMarks, reportMarks.copyPath, true);
            handover.ReportCompletion(0);
        }
        LARGE_INTEGER size = {};
        EXPECT_TRUE(GetFileSizeEx(file.Get(), &size));
        EXPECT_EQ(0, size.QuadPart);
    }
}

}  // namespace

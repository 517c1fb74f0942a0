// The process's exit code for each way a start of the installer can end.
#include <gtest/gtest.h>

#include "ResultCode.h"
#include "appcore/ExitCode.h"

namespace {

TEST(ExitCode, EveryEnd) {
    const struct {
        SetupEnd end;
        bool runOk;
        bool restartPending;
        uint32_t code;
    } cases[] = {
        {SetupEnd::RunEnded, true, false, 0},
        {SetupEnd::RunEnded, true, true, 3010},
        // A failed run is a failure whatever it left for the next restart.
        {SetupEnd::RunEnded, false, false, 1603},
        {SetupEnd::RunEnded, false, true, 1603},
        {SetupEnd::Cancelled, false, false, 1602},
        {SetupEnd::Cancelled, true, true, 1602},
        {SetupEnd::VersionDeclined, false, false, 1602},
        {SetupEnd::AnotherInstance, false, false, 1618},
        {SetupEnd::NotInstalled, false, false, 1605},
        {SetupEnd::PreparationFailed, false, false, 1603},
        {SetupEnd::ScriptIncomplete, false, false, 1603},
        {SetupEnd::CommandLineFailed, false, false, 1603},
        {SetupEnd::NotStarted, true, false, 1603},
        {SetupEnd::HelpShown, false, false, 0},
    };
    for (const auto& c : cases) {
        SetupOutcome outcome;
        outcome.end = c.end;
        outcome.runOk = c.runOk;
        outcome.restartPending = c.restartPending;
        EXPECT_EQ(ExitCodeOf(outcome), c.code)
            << "end " << static_cast<int>(c.end) << " ok " << c.runOk << " restart " << c.restartPending;
    }
}

// A run that ended without success says why through its result: a repair
// or verification of a product that is not there, a repair by another
// version; anything else is a failure, also the abort with which the
// progress callback ends a run after a failed step (a cancellation by the
// user ends as Cancelled).
TEST(ExitCode, AFailedRunByItsResult) {
    const struct {
        uint32_t result;
        uint32_t code;
    } cases[] = {
        {ERR_PRODUCT_NOT_INSTALLED, 1605},
        {ERR_PRODUCT_VERSION_DIFFERS, 1638},
        {ERR_CANCELLED, 1603},
        {ERR_FAILED, 1603},
        {112, 1603},  // ERROR_DISK_FULL: the run was rolled back
    };
    for (const auto& c : cases) {
        SetupOutcome outcome;
        outcome.end = SetupEnd::RunEnded;
        outcome.runOk = false;
        outcome.runResult = c.result;
        EXPECT_EQ(ExitCodeOf(outcome), c.code) << c.result;
        // The result of a run that succeeded counts for nothing.
        outcome.runOk = true;
        EXPECT_EQ(ExitCodeOf(outcome), 0u) << c.result;
    }
}

// The installed uninstaller ends with what its temporary copy ended with,
// a wizard that started itself elevated with what that start ended with.
TEST(ExitCode, ARelaunchPassesItsCodeOn) {
    for (SetupEnd end : {SetupEnd::UninstallerRelaunched, SetupEnd::ElevatedRunEnded}) {
        for (uint32_t code : {0u, 3010u, 1602u, 1603u, 1618u}) {
            SetupOutcome outcome;
            outcome.end = end;
            outcome.passedOnCode = code;
            outcome.runOk = false;
            EXPECT_EQ(code, ExitCodeOf(outcome));
        }
    }
}

}  // namespace

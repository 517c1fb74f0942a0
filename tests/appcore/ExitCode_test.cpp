// The process's exit code for each way a start of the installer can end.
#include <gtest/gtest.h>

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

// The installed uninstaller ends with what its temporary copy ended with.
TEST(ExitCode, TheUninstallerPassesItsCopysCodeOn) {
    for (uint32_t code : {0u, 3010u, 1602u, 1603u, 1618u}) {
        SetupOutcome outcome;
        outcome.end = SetupEnd::UninstallerRelaunched;
        outcome.passedOnCode = code;
        outcome.runOk = false;
        EXPECT_EQ(code, ExitCodeOf(outcome));
    }
}

}  // namespace

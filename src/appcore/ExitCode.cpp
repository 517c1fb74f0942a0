/*
 * Maps how a start of the installer ended to the process exit code. Relaunched and elevated starts
 * pass the child's code through, most other ends take a fixed code, and a finished run is split by
 * its result and by whether a restart is pending.
 */
#include "appcore/ExitCode.h"

#include "ResultCode.h"

uint32_t ExitCodeOf(const SetupOutcome& outcome) {
    switch (outcome.end) {
    case SetupEnd::UninstallerRelaunched:
    case SetupEnd::ElevatedRunEnded:
        return outcome.passedOnCode;
    case SetupEnd::HelpShown:
        return EXIT_SETUP_OK;
    case SetupEnd::CommandLineInvalid:
        return EXIT_SETUP_INVALID_ARGUMENTS;
    case SetupEnd::AnotherInstance:
        return EXIT_SETUP_ALREADY_RUNNING;
    case SetupEnd::NotInstalled:
        return EXIT_SETUP_NOT_INSTALLED;
    case SetupEnd::VersionDeclined:
    case SetupEnd::Cancelled:
        return EXIT_SETUP_CANCELLED;
    case SetupEnd::RunEnded:
        // A failed run keeps three result codes apart, so not-installed, other-version and
        // bad-argument failures get their own exit codes. Any other result is a general failure.
        if (!outcome.runOk) {
            if (outcome.runResult == ERR_PRODUCT_NOT_INSTALLED) return EXIT_SETUP_NOT_INSTALLED;
            if (outcome.runResult == ERR_PRODUCT_VERSION_DIFFERS) return EXIT_SETUP_OTHER_VERSION;
            if (outcome.runResult == ERR_INVALID_ARGUMENTS) return EXIT_SETUP_INVALID_ARGUMENTS;
            return EXIT_SETUP_FAILED;
        }
        return outcome.restartPending ? EXIT_SETUP_RESTART_NEEDED : EXIT_SETUP_OK;
    case SetupEnd::NotStarted:
    case SetupEnd::CommandLineFailed:
    case SetupEnd::PreparationFailed:
    case SetupEnd::ScriptIncomplete:
        break;
    }
    // The ends that carry no code of their own reach this line, as does any value outside the
    // enum, and all of them count as a general failure.
    return EXIT_SETUP_FAILED;
}


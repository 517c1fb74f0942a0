#pragma once
// SetupApp: the installer's application object. There is no main frame and
// no message loop of its own: InitInstance starts the shared runtime, lets
// the controller read the command line, runs the wizard and returns FALSE,
// after which the process ends with ExitCode().
#include <windows.h>

#include <cstdint>

#include "appcore/ExitCode.h"

class SetupApp {
public:
    SetupApp() : instance_(nullptr) {}
    SetupApp(const SetupApp&) = delete;
    SetupApp& operator=(const SetupApp&) = delete;

    // Always FALSE: the application ends after it.
    BOOL InitInstance(HINSTANCE instance);

    // The process's exit code for how InitInstance ended.
    uint32_t ExitCode() const { return ExitCodeOf(outcome_); }
    const SetupOutcome& Outcome() const { return outcome_; }

private:
    HINSTANCE instance_;
    SetupOutcome outcome_;
};

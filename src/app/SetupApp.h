#pragma once
// SetupApp: the installer's application object. There is no main frame and
// no message loop of its own: InitInstance starts the shared runtime, lets
// the controller read the command line, runs the wizard and returns FALSE;
// ExitInstance then stops what InitInstance started, in reverse order,
// whichever way the run went (wizard, help, a failed command line, the
// uninstaller's launcher), after which the process ends with ExitCode().
#include <windows.h>

#include <cstdint>

#include "appcore/ExitCode.h"

class SetupApp {
public:
    SetupApp() : instance_(nullptr) {}
    ~SetupApp() { ExitInstance(); }
    SetupApp(const SetupApp&) = delete;
    SetupApp& operator=(const SetupApp&) = delete;

    // Always FALSE: the application ends after it.
    BOOL InitInstance(HINSTANCE instance);
    // Stops the parts InitInstance started, the last started first: the
    // controller (its destructor runs the clean-up once more, while the
    // objects it uses still exist), then the shared runtime. A part that
    // was not started is not stopped; a second call does nothing.
    void ExitInstance();

    // The process's exit code for how InitInstance ended.
    uint32_t ExitCode() const { return ExitCodeOf(outcome_); }
    const SetupOutcome& Outcome() const { return outcome_; }

private:
    HINSTANCE instance_;
    SetupOutcome outcome_;
    // The parts started so far, each cleared when it is stopped.
    bool runtimeStarted_ = false;
    bool controllerMade_ = false;
};

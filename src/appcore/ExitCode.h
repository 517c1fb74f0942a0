#pragma once
// The exit code of the installer process, in the Windows Installer
// convention that deployment tools act on:
//
//   0     success
//   3010  success; files are left to be replaced or removed at the next restart
//   1602  the user cancelled, or declined the version warning
//   1603  any failure: preparation, a failed run (also without administrator
//         rights, or with a bad element in the script), an incomplete
//         script, an uninstaller relaunch that failed
//   1605  the product is not installed: /REPAIR, /VERIFY, /UPGRADE or
//         /UNINSTALL with nothing to act on (nothing was run)
//   1618  another instance of the product is running
//   1638  another version is installed: /REPAIR by an installer of another
//         version, /UPGRADE over a newer version, an unattended install
//         over a newer version without /ALLOWDOWNGRADE (nothing was run)
//   1639  an unknown, malformed or contradicting switch, or an install
//         directory that cannot be used; nothing was done
//
// A failed or cancelled run of a main list has been rolled back: 1602 and
// 1603 leave the machine as it was before the run.
//
// The installed uninstaller, which hands its work to a temporary copy of
// itself, waits for the copy and ends with the copy's code. The help box
// (/?) ends with 0.
#include <cstdint>

constexpr uint32_t EXIT_SETUP_OK = 0;
constexpr uint32_t EXIT_SETUP_RESTART_NEEDED = 3010;
constexpr uint32_t EXIT_SETUP_CANCELLED = 1602;
constexpr uint32_t EXIT_SETUP_FAILED = 1603;
constexpr uint32_t EXIT_SETUP_ALREADY_RUNNING = 1618;
constexpr uint32_t EXIT_SETUP_NOT_INSTALLED = 1605;
constexpr uint32_t EXIT_SETUP_OTHER_VERSION = 1638;
constexpr uint32_t EXIT_SETUP_INVALID_ARGUMENTS = 1639;

// How a start of the installer ended.
enum class SetupEnd {
    NotStarted,             // nothing decided yet (the dialog never ran)
    CommandLineFailed,      // the uninstaller copy could not be made or started
    CommandLineInvalid,     // a switch or the install directory cannot be used
    UninstallerRelaunched,  // the copy ran and ended with `passedOnCode`
    ElevatedRunEnded,       // the elevated start of this program ran and ended with `passedOnCode`
    HelpShown,              // /?: the switches were shown (or, silent, nothing)
    PreparationFailed,      // package or script could not be prepared
    AnotherInstance,        // the product's single-instance mutex is taken
    VersionDeclined,        // "No" to the higher-version warning
    NotInstalled,           // the wizard's uninstall found nothing installed
    ScriptIncomplete,       // the script lacks the Finish button's text
    Cancelled,              // Cancel or the close box, before or during a run
    RunEnded,               // the main list ran to its end; see `runOk`
};

struct SetupOutcome {
    SetupEnd end = SetupEnd::NotStarted;
    bool runOk = false;           // RunActionList's answer, for RunEnded
    uint32_t runResult = 0;       // its result code (a ResultCode), for RunEnded
    bool restartPending = false;  // the run left operations for the next restart
    uint32_t passedOnCode = 0;    // the uninstaller copy's or the elevated start's exit code
};

// The exit code for an outcome (pure).
uint32_t ExitCodeOf(const SetupOutcome& outcome);


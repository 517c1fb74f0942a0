#pragma once
// SetupDialog: the installer's wizard, its only window. It greets the user
// with the setup script's texts, offers Install (or Uninstall), runs the
// main action list on a worker thread with a progress bar, and ends with a
// result text and a Finish button that runs the finish list and cleans up.
// In silent mode the window stays invisible and the work starts by itself;
// in passive mode (/PASSIVE) it starts the same way, on its progress page,
// and closes by itself.
//
// Closing the window while the list runs acts like Cancel: the run stops
// after the current action and the wizard then ends. The caller waits for
// the worker (Run does) before the process goes on to its clean-up, so the
// package directory is never deleted under a running action.
//
// Threads: the worker (SetupWorker) only posts messages; this window's
// thread alone changes the controls, g_runState and the outcome.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "app/DialogBase.h"
#include "appcore/ExitCode.h"
#include "app/ProgressBar.h"
#include "app/SetupWorker.h"
#include "sysutil/Handles.h"

class SetupController;

// The wizard's state: idle, running, finished. Written by the window's
// thread only.
enum : int32_t { RUN_STATE_IDLE = 0, RUN_STATE_RUNNING = 1, RUN_STATE_FINISHED = 2 };
extern std::atomic<int32_t> g_runState;

// Where the wizard paints the product's logo from, below the package directory.
constexpr char16_t LOGO_BITMAP_PATH[] =
    u"\\PackageFiles\\ProgramFiles(x86)\\Pelmora\\Quorvinet\\Res\\Logo_Long.bmp";

class SetupDialog : public DialogBase {
public:
    // Loads the application icon. `controller` null means the process's
    // controller (SetupController::Instance) once the dialog runs.
    explicit SetupDialog(HINSTANCE instance, SetupController* controller = nullptr);
    ~SetupDialog() override;

    // Runs the wizard modally and waits for its worker thread to end.
    void Run();

    // How the wizard ended, for the process's exit code. Valid after Run.
    SetupOutcome Outcome() const;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    bool PreTranslateMessage(MSG& msg) override;

    // Extracts the package and loads its script: the package resource of
    // this executable. Tests give the controller a package of their own.
    // 1 when the controller is ready.
    virtual int PrepareController(SetupController& controller);

private:
    // /PASSIVE: the page a run shows while it works, set up at once.
    void ShowProgressPage();
    void OnStartClicked();
    // The choice of scope (a product that installs either way): shown on
    // the welcome page, and a click on it decides the run's shape anew.
    void ShowScopeChoice();
    void OnScopeClicked(InstallScope scope);
    // A per-machine choice without the rights for it: this program starts
    // again elevated and the wizard ends as that start ends. False when the
    // elevated start did not happen (declined): the wizard stays.
    bool HandOverToElevatedRun();
    void OnCancelClicked();
    void OnFinishClicked();
    void OnCloseCommand();
    void OnPaint();
    // The worker's messages.
    void OnProgress(WPARAM position);
    // The step the run is on has a new description: shown beneath the
    // running text until the run stops, undoes its changes or ends.
    void OnStep();
    void OnRunEnded(bool ok, bool stopped);
    // The run's changes are being undone: Cancel goes grey and the text
    // says why (a cancellation or a failure).
    void OnRollingBack(bool cancelled);
    HICON OnQueryDragIcon() const { return icon_; }

    // Ends the wizard as cancelled and records why.
    void EndCancelled(SetupEnd reason);
    // The script's text for `key`; false (and `text` empty) when missing.
    bool LookUp(const char* key, std::wstring& text) const;
    // Sets a control's text from the script, empty when the key is missing;
    // true when the key was found.
    bool SetItemText(int id, const char* key);
    // Puts `text` into the message control: its line breaks as that control
    // takes them, and the scroll bar shown only while the text is longer
    // than the control, so that a short text looks like a plain one and a
    // long one is never cut off.
    void ShowMessage(const std::u16string& text);
    bool StartWorker();
    SetupController* Controller() const;

    SetupController* controller_;
    HICON icon_;
    HICON smallIcon_;
    ProgressBar progress_;
    SetupWorkerTask task_;
    UniqueResource<handle_traits::Kernel> worker_;

    // All decided on the window's thread.
    SetupEnd end_;
    uint32_t passedOnCode_ = 0;  // the elevated start's exit code
    bool runEnded_;
    bool runOk_;
    bool runStopped_;
    bool rollingBack_ = false;
    std::u16string runningTip_;  // the running text, above the step's description
};

// Draws the bitmap file `path` into `rect` of `dc` (see PlaceLogo for the
// placement). Draws nothing when the file does not load as a bitmap.
void PaintLogo(HDC dc, const RECT& rect, const wchar_t* path, bool enlarge);

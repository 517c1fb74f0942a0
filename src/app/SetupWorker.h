#pragma once
// The wizard's worker thread and the progress callback of its run.
//
// Threads: the worker runs the main action list (and, in a silent run, the
// finish list and the clean-up) and changes nothing of the wizard. It
// reports by posting messages to the wizard's window: WM_SETUP_PROGRESS for
// each step, WM_SETUP_STEP when the step's description changes (the text
// itself waits in a StepText for the window to take it) and
// WM_SETUP_RUN_ENDED once at its end. The window's thread
// alone changes the controls, the run state and the outcome. The worker
// reads g_stopRequested, which only the window's thread writes. Nothing
// here waits for the window's thread, so a busy or closed window never
// holds up the run.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "app/ActionRunner.h"
#include "appcore/Lock.h"

class SetupController;
class SetupDialog;

// Set by Cancel (and by closing the window during a run); read by the
// worker and by the progress callback. 0 or 1.
extern std::atomic<int32_t> g_stopRequested;

// Posted for each step of the run: wParam is the bar's position, 0 to 100.
constexpr UINT WM_SETUP_PROGRESS = WM_APP + 1;
// Posted once when the worker is done: wParam 1 when the main list
// succeeded, lParam 1 when the run ended because a stop was asked for.
constexpr UINT WM_SETUP_RUN_ENDED = WM_APP + 2;
// Posted once when the run's changes start to be undone: wParam 1 when
// the run was cancelled, 0 when it failed. The bar then runs back.
constexpr UINT WM_SETUP_ROLLING_BACK = WM_APP + 3;

// Posted when the description of the step the run is on has changed; the
// window takes the text from the task's StepText. At most one is waiting
// in the window's queue at a time, however fast the steps pass.
constexpr UINT WM_SETUP_STEP = WM_APP + 4;

// Tag under which the worker stores the window its messages go to in the
// run's bag (beside the wizard's address, PROPERTY_TAG_DIALOG).
constexpr uint16_t PROPERTY_TAG_WINDOW = 21;
// Tag of the run's StepText in the bag.
constexpr uint16_t PROPERTY_TAG_STEP_TEXT = 22;

// The description of the step the run is on, handed from the worker to the
// window's thread: the worker publishes each step's text, the window takes
// the latest. Neither side waits for the other beyond a copy of the text.
class StepText {
public:
    // Stores `text` as the latest. True when the window is to be told
    // (WM_SETUP_STEP): the text changed and no message is waiting yet;
    // a message already waiting brings the newer text along.
    bool Publish(const std::u16string& text);
    // The latest text; the next change needs a new message.
    std::u16string Take();

private:
    Lock lock_;
    std::u16string text_;
    bool waiting_ = false;
};

// What the worker needs; made by the window's thread and kept alive by it
// until the worker has ended.
struct SetupWorkerTask {
    SetupController* controller = nullptr;
    SetupDialog* dialog = nullptr;  // handed to the callback through the bag
    HWND window = nullptr;          // receives the worker's messages
    StepText step;                  // the current step's description
};

// The worker (a WorkerProc; `task` is a SetupWorkerTask): runs the main
// list with OnSetupProgress; in a silent run that was not stopped it then
// runs the finish list and cleans up. Posts WM_SETUP_RUN_ENDED last. A
// run counts as stopped when a stop was asked for and the run ended
// cancelled (and was rolled back): a stop asked for after the last step,
// which the run completed, is no cancellation.
// Returns 1 when the main list succeeded, 0 when it failed, -1 when it was
// stopped: the same facts as the message, for a window that is gone.
unsigned RunSetupWorker(void* task);

// The progress callback of the wizard's run (a ProgressCallback): during a
// rollback (PROGRESS_PHASE_ROLLBACK) posts WM_SETUP_ROLLING_BACK at its
// start and the bar's position running back, and asks nothing; otherwise
// answers PROGRESS_ANSWER_ABORT once a stop is asked for, else posts the bar's
// position to the window in the bag, publishes the description of a step
// about to run (StepText, WM_SETUP_STEP) and decides per action kind
// whether a failure ends the run (ProgressAnswer). A bag without the wizard's record
// is reported in a box captioned with the element's name, and the run goes
// on.
int OnSetupProgress(ActionProgress* progress, PropertyBag* bag);

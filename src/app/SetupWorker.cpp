// The wizard's worker thread and its progress callback.
#include "app/SetupWorker.h"

#include "app/RunLog.h"
#include "app/SetupController.h"
#include "appcore/SetupDialogLogic.h"
#include "appcore/PropertyBag.h"
#include "text/EncodedString.h"

std::atomic<int32_t> g_stopRequested{0};

bool StepText::Publish(const std::u16string& text) {
    LockHolder hold(lock_);
    if (text == text_) return false;
    text_ = text;
    if (waiting_) return false;
    waiting_ = true;
    return true;
}

std::u16string StepText::Take() {
    LockHolder hold(lock_);
    waiting_ = false;
    return text_;
}

namespace {

// Room for the wizard's own records and whatever a caller adds.
constexpr uint32_t kBagCapacity = 2048;

}  // namespace

unsigned RunSetupWorker(void* parameter) {
    SetupWorkerTask* task = static_cast<SetupWorkerTask*>(parameter);
    SetupController* controller = task->controller;

    PropertyBag bag(kBagCapacity);
    bag.SetPointer(PROPERTY_TAG_DIALOG, task->dialog);
    bag.SetPointer(PROPERTY_TAG_WINDOW, task->window);
    bag.SetPointer(PROPERTY_TAG_STEP_TEXT, &task->step);
    const int ok = controller->RunActionList(&OnSetupProgress, &bag);

    // A stop asked for after the last step, which the run then completed,
    // is no cancellation: the product is installed (or removed).
    const bool stopped = !ok && g_stopRequested == 1 && controller->LastRunResult() == ERR_CANCELLED;
    if (!stopped && controller->IsSilent()) {
        // A failed install must not start a half-installed product.
        if (ok) controller->RunFinishList();
        controller->Cleanup();
    }
    PostMessageW(task->window, WM_SETUP_RUN_ENDED, ok ? 1 : 0, stopped ? 1 : 0);
    if (stopped) return static_cast<unsigned>(-1);
    return static_cast<unsigned>(ok ? 1 : 0);
}

int OnSetupProgress(ActionProgress* progress, PropertyBag* bag) {
    if (progress->phase == PROGRESS_PHASE_ROLLBACK) {
        HWND window = bag ? static_cast<HWND>(bag->GetPointer(PROPERTY_TAG_WINDOW)) : nullptr;
        if (window != nullptr) {
            if (progress->done == 0)
                PostMessageW(window, WM_SETUP_ROLLING_BACK, progress->result == ERR_CANCELLED ? 1 : 0, 0);
            const uint32_t left = progress->total - (progress->done < progress->total ? progress->done : progress->total);
            PostMessageW(window, WM_SETUP_PROGRESS, static_cast<WPARAM>(ProgressPosition(left, progress->total)), 0);
        }
        return PROGRESS_ANSWER_CONTINUE;
    }
    if (g_stopRequested == 1) return PROGRESS_ANSWER_ABORT;
    void* dialog = bag ? bag->GetPointer(PROPERTY_TAG_DIALOG) : nullptr;
    if (dialog == nullptr) {
        LoggedMessageBox(nullptr, L"Ptr is NULL", reinterpret_cast<const wchar_t*>(progress->name.Wide()),
                    MB_ICONERROR);
        return PROGRESS_ANSWER_CONTINUE;
    }
    // A run without a window (a test's) has no bar to move.
    HWND window = static_cast<HWND>(bag->GetPointer(PROPERTY_TAG_WINDOW));
    if (window != nullptr) {
        PostMessageW(window, WM_SETUP_PROGRESS,
                     static_cast<WPARAM>(ProgressPosition(progress->done, progress->total)), 0);
        // What the step about to run does, for the wizard to show beneath
        // its running text.
        StepText* step = static_cast<StepText*>(bag->GetPointer(PROPERTY_TAG_STEP_TEXT));
        if (step != nullptr && progress->phase == PROGRESS_PHASE_BEFORE && progress->result == 0 &&
            step->Publish(progress->description.WideString()) && !PostMessageW(window, WM_SETUP_STEP, 0, 0)) {
            // No message is on its way (a full queue): the next change
            // tries again.
            step->Take();
        }
    }
    return ProgressAnswer(progress->name.Ansi(), progress->result);
}

#pragma once
// ActionRunner: runs one of the script's action lists, the main list of a
// run mode with a progress callback or its finish list without one, over the
// script, the action factory and the context it is given. Also the progress
// record and the callback through which the main list reports each action
// before and after it executes. SetupController owns what the runner works
// on and makes one runner per run (RunActionList, RunFinishList).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ResultCode.h"
#include "RefObject.h"
#include "appcore/PropertyBag.h"
#include "actions/SetupAction.h"
#include "actions/SetupContext.h"
#include "text/EncodedString.h"

class ActionFactory;
class ScriptNode;
class SetupScript;

// One record per run of the main list, owned by the runner and lent to the
// callback.
class ActionProgress : public RefObject {
public:
    ActionProgress() : total(0), done(0), phase(0), result(0) {}

    uint32_t total;             // child elements of the main list
    uint32_t done;              // executions completed; a repeat takes one back
    EncodedString name;         // element name of the current child, e.g. "File"
    EncodedString description;  // what the current action's Describe produced
    uint32_t phase;             // PROGRESS_PHASE_BEFORE or PROGRESS_PHASE_AFTER
    ResultCode result;          // 0 before; Execute's result after;
                                // PROGRESS_NO_ACTION_KIND for an unknown element
};

constexpr uint32_t PROGRESS_PHASE_BEFORE = 0;
constexpr uint32_t PROGRESS_PHASE_AFTER = 1;
// The run failed or was stopped and its changes are being undone: `done`
// of `total` changes are undone, `result` is why the run ended. The
// callback's answer is not asked for; nothing stops a rollback.
constexpr uint32_t PROGRESS_PHASE_ROLLBACK = 2;
// `result` of an element whose name is no registered action kind.
constexpr ResultCode PROGRESS_NO_ACTION_KIND = 0xFFFFFFFFu;

// The callback's answers.
constexpr int PROGRESS_ANSWER_CONTINUE = 0;  // go on; after Execute its failure is forgiven
constexpr int PROGRESS_ANSWER_ABORT = 1;     // end the run with ERR_CANCELLED
constexpr int PROGRESS_ANSWER_REPEAT = 2;    // after Execute only: describe and run it again
// Any other answer counts as PROGRESS_ANSWER_CONTINUE.

// Called before each Execute (phase 0, result 0), after it (phase 1), and
// once with result PROGRESS_NO_ACTION_KIND for an unknown element. `bag` is
// the user data given to RunActionList, unchanged.
typedef int (*ProgressCallback)(ActionProgress* progress, PropertyBag* bag);

// Tag under which the wizard stores its own address in the run's bag.
constexpr uint16_t PROPERTY_TAG_DIALOG = 20;

// Runs action lists; lends everything it works on from its owner, which
// keeps them alive for the runner's life. One thread at a time.
class ActionRunner {
public:
    // `factory` may be null (a run then fails with ERR_OUT_OF_MEMORY);
    // `stopRequested` non-zero asks the run to stop before its next action.
    ActionRunner(SetupScript& script, ActionFactory* factory, SetupContext& context,
                 const std::atomic<int32_t>& stopRequested);

    // Runs the main list of the context's run mode ("Insall", "Uninstall")
    // with `callback` (may be null); `bag` is handed to it unchanged. The
    // callback's answer after each Execute decides: continue (a failure is
    // forgiven), abort (ERR_CANCELLED) or repeat the action. An unknown
    // element ends the run with ERR_NOT_FOUND after one callback. A stop
    // request ends the run with ERR_CANCELLED before the next action. Returns
    // ERR_NOT_FOUND when the mode has no list or the script no
    // descriptions, else the result of the last step.
    ResultCode RunMainList(ProgressCallback callback, PropertyBag* bag);

    // RunMainList in two steps, so that the owner can do its own work
    // between the checks and the first change (the free-space check, the
    // transaction). PrepareMainList finds the lists, checks every element
    // of the main and the finish list and extracts what they use from the
    // package: nothing on the machine changes. RunPreparedList runs the
    // prepared list (ERR_NOT_FOUND when nothing was prepared).
    ResultCode PrepareMainList();
    ResultCode RunPreparedList(ProgressCallback callback, PropertyBag* bag);
    // What the prepared main list's elements will write (SetupAction::
    // PlanWrites), for the free-space check; nothing when none is prepared.
    void PlanMainListWrites(std::vector<PlannedWrite>& out);
    // The failure of the step after which the callback ended the last run
    // (its answer to a failure is an abort, which the run's result reports
    // as ERR_CANCELLED); 0 when no failed step ended it. For the log.
    ResultCode StepFailure() const { return stepFailure_; }

    // Runs the finish list of the run mode ("Install Finish",
    // "Uninstall Finish") without callbacks; the first failing action ends
    // it, unknown elements are skipped. In a `silentRun` (silent or
    // passive) the elements with SkipIfSilent="true" are left out, each
    // with a log line. ERR_NOT_FOUND when there is no such list.
    ResultCode RunFinishList(bool silentRun);

private:
    // Extracts to the package directory what the elements of the run
    // mode's lists use from it (see appcore/PackagePlan.h), before the
    // first of them runs; what was extracted before is not written again.
    // ERR_FAILED when an entry cannot be written.
    ResultCode PreparePackageFiles();
    bool StopRequested() const { return stopRequested_.load(std::memory_order_relaxed) != 0; }

    std::unique_ptr<ScriptNode> descriptions_;  // of the prepared main list
    std::unique_ptr<ScriptNode> list_;          // the prepared main list
    const char* listName_ = nullptr;
    ResultCode stepFailure_ = RESULT_OK;

    SetupScript& script_;
    ActionFactory* factory_;
    SetupContext& context_;
    const std::atomic<int32_t>& stopRequested_;
};

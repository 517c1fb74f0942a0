#pragma once
// The progress record and the callback through which a run of the main
// action list reports each action before and after it executes. The runs
// themselves are operations of SetupController (RunActionList,
// RunFinishList, RequestStop, IsAdministrator).
#include <cstdint>

#include "ResultCode.h"
#include "RefObject.h"
#include "appcore/PropertyBag.h"
#include "text/EncodedString.h"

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

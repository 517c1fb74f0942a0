// Running the script's action lists: the main list of the run mode with
// the progress callback, the finish list without it.
#include "app/ActionRunner.h"

#include <memory>

#include "actions/ActionFactory.h"
#include "actions/SetupAction.h"
#include "appcore/ActionLists.h"
#include "script/ScriptNode.h"
#include "script/SetupScript.h"

namespace {

int Ask(ProgressCallback callback, ActionProgress& progress, PropertyBag* bag) {
    return callback ? callback(&progress, bag) : PROGRESS_ANSWER_CONTINUE;
}

}  // namespace

ActionRunner::ActionRunner(SetupScript& script, ActionFactory* factory, SetupContext& context,
                           const std::atomic<int32_t>& stopRequested)
    : script_(script), factory_(factory), context_(context), stopRequested_(stopRequested) {}

ResultCode ActionRunner::RunMainList(ProgressCallback callback, PropertyBag* bag) {
    // Repair and upgrade have no list of their own in a setup script: such
    // a run does nothing and says so.
    const char* listName = MainListName(context_.mode);
    std::unique_ptr<ScriptNode> descriptions = script_.FindSection(DESCRIPTIONS_SECTION, nullptr);
    std::unique_ptr<ScriptNode> list =
        listName ? script_.FindSection(ACTION_LIST_ELEMENT, listName) : nullptr;
    if (!descriptions || !list) return ERR_NOT_FOUND;
    if (!factory_) return ERR_OUT_OF_MEMORY;

    ActionProgress progress;
    progress.total = list->ChildCount();
    ResultCode rc = RESULT_OK;
    for (uint32_t index = 0; index < list->ChildCount(); ++index) {
        if (StopRequested()) {
            rc = RESULT_OK;
            break;
        }
        ScriptNode* element = list->ChildAt(index);
        progress.name.AssignAnsi(element->Name());

        std::unique_ptr<SetupAction> action(factory_->Create(element));
        if (!action) {
            progress.result = PROGRESS_NO_ACTION_KIND;
            Ask(callback, progress, bag);
            rc = ERR_NOT_FOUND;
            break;
        }

        bool repeat;
        bool leave = false;
        do {
            repeat = false;
            progress.phase = PROGRESS_PHASE_BEFORE;
            progress.result = RESULT_OK;
            rc = action->Describe(descriptions.get(), context_, progress.description);
            if (rc != RESULT_OK) {
                leave = true;
                break;
            }
            if (Ask(callback, progress, bag) == PROGRESS_ANSWER_ABORT) {
                rc = ERR_CANCELLED;
                leave = true;
                break;
            }

            rc = action->Execute(context_);
            progress.result = rc;
            progress.phase = PROGRESS_PHASE_AFTER;
            ++progress.done;

            if (!callback) break;  // the action's own result stands
            const int answer = callback(&progress, bag);
            if (answer == PROGRESS_ANSWER_REPEAT) {
                --progress.done;
                repeat = true;
            } else if (answer == PROGRESS_ANSWER_ABORT) {
                rc = ERR_CANCELLED;
                leave = true;
            } else {
                rc = RESULT_OK;  // the callback forgives a failure
            }
        } while (repeat);
        if (leave) break;
    }
    return rc;
}

ResultCode ActionRunner::RunFinishList() {
    const char* listName = FinishListName(context_.mode);
    std::unique_ptr<ScriptNode> list =
        listName ? script_.FindSection(ACTION_LIST_ELEMENT, listName) : nullptr;
    if (!list) return ERR_NOT_FOUND;
    if (!factory_) return ERR_OUT_OF_MEMORY;

    ResultCode rc = RESULT_OK;
    for (uint32_t index = 0; index < list->ChildCount(); ++index) {
        if (StopRequested()) {
            rc = RESULT_OK;
            break;
        }
        std::unique_ptr<SetupAction> action(factory_->Create(list->ChildAt(index)));
        if (!action) continue;  // unknown elements are passed over here
        rc = action->Execute(context_);
        action.reset();
        if (rc != RESULT_OK) break;
    }
    return rc;
}

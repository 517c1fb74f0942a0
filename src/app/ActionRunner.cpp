// Running the script's action lists: the main list of the run mode with
// the progress callback, the finish list without it.
#include "app/ActionRunner.h"

#include <memory>
#include <string>
#include <vector>

#include "actions/ActionFactory.h"
#include "actions/SetupAction.h"
#include "app/ActionListCheck.h"
#include "app/PendingRestart.h"
#include "appcore/ActionLists.h"
#include "appcore/LogFile.h"
#include "appcore/PackagePlan.h"
#include "package/PackageContent.h"
#include "script/ElementSchema.h"
#include "script/ScriptNode.h"
#include "script/SetupScript.h"

namespace {

int Ask(ProgressCallback callback, ActionProgress& progress, PropertyBag* bag) {
    return callback ? callback(&progress, bag) : PROGRESS_ANSWER_CONTINUE;
}

std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; text && *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

// "Action 3/14 File: Copying ... -> 0x00000000 (success)": the step's
// progress text is what a reader of the log recognises it by.
void LogStep(const char16_t* kind, uint32_t number, uint32_t total, const EncodedString& name,
             const EncodedString& description, ResultCode rc) {
    std::u16string line = kind;
    line += Ascii(std::to_string(number).c_str()) + u"/" + Ascii(std::to_string(total).c_str());
    line += u" " + name.WideString() + u": " + description.WideString();
    line += u" -> " + ResultText(rc, SystemMessageText(rc));
    LogText(line);
}

// Logs the file operations the system recorded for the next restart since
// `known` of them were there, and counts them in.
void LogNewRestartOperations(size_t& known) {
    std::vector<PendingOperation> all = PendingRestartOperations();
    for (const PendingOperation& operation : OperationsAfter(all, known))
        LogText(u"Left to the next restart: " + DescribePendingOperation(operation));
    if (all.size() > known) known = all.size();
}

// Checks a list before anything runs and logs what stops it.
ResultCode CheckBeforeRun(const ActionFactory& factory, ScriptNode* descriptions, ScriptNode* list,
                          const char* listName, const SetupContext& context) {
    ListCheckFailure failure;
    const ResultCode rc = CheckActionList(factory, descriptions, list, context, failure);
    if (rc != RESULT_OK) LogText(DescribeListCheckFailure(listName, failure));
    return rc;
}

}  // namespace

ActionRunner::ActionRunner(SetupScript& script, ActionFactory* factory, SetupContext& context,
                           const std::atomic<int32_t>& stopRequested)
    : script_(script), factory_(factory), context_(context), stopRequested_(stopRequested) {}

ResultCode ActionRunner::RunMainList(ProgressCallback callback, PropertyBag* bag) {
    const ResultCode prepared = PrepareMainList();
    if (prepared != RESULT_OK) return prepared;
    return RunPreparedList(callback, bag);
}

ResultCode ActionRunner::PrepareMainList() {
    // A run mode without a list (the uninstaller's launcher) runs nothing
    // and says so.
    list_.reset();
    const char* listName = MainListName(context_.mode);
    std::unique_ptr<ScriptNode> descriptions = script_.FindSection(DESCRIPTIONS_SECTION, nullptr);
    std::unique_ptr<ScriptNode> list =
        listName ? script_.FindSection(ACTION_LIST_ELEMENT, listName) : nullptr;
    if (!descriptions || !list) {
        LogFormat(L"The script has no list to run for run mode %d", static_cast<int>(context_.mode));
        return ERR_NOT_FOUND;
    }
    if (!factory_) return ERR_OUT_OF_MEMORY;

    // Nothing runs unless every element of the list and of its finish list
    // can be made, read and described: a bad element halfway would leave
    // the steps before it done and nothing to undo them.
    ResultCode checked = CheckBeforeRun(*factory_, descriptions.get(), list.get(), listName, context_);
    if (checked != RESULT_OK) return checked;
    const char* finishName = FinishListName(context_.mode);
    std::unique_ptr<ScriptNode> finishList =
        finishName ? script_.FindSection(ACTION_LIST_ELEMENT, finishName) : nullptr;
    if (finishList) {
        checked = CheckBeforeRun(*factory_, descriptions.get(), finishList.get(), finishName, context_);
        if (checked != RESULT_OK) return checked;
    }
    ResultCode prepared = PreparePackageFiles();
    if (prepared != RESULT_OK) {
        LogResult(u"Extracting what the lists use from the package", prepared);
        return prepared;
    }
    descriptions_ = std::move(descriptions);
    list_ = std::move(list);
    listName_ = listName;
    return RESULT_OK;
}

ResultCode ActionRunner::RunPreparedList(ProgressCallback callback, PropertyBag* bag) {
    if (!list_ || !descriptions_ || !factory_) return ERR_NOT_FOUND;
    ScriptNode* const list = list_.get();
    ScriptNode* const descriptions = descriptions_.get();
    const char* const listName = listName_;
    LogText(u"Running the list \"" + Ascii(listName) + u"\" (" +
            Ascii(std::to_string(list->ChildCount()).c_str()) + u" steps)");
    size_t restartOperations = PendingRestartOperations().size();

    stepFailure_ = RESULT_OK;
    ActionProgress progress;
    progress.total = list->ChildCount();
    ResultCode rc = RESULT_OK;
    for (uint32_t index = 0; index < list->ChildCount(); ++index) {
        // A list stopped part-way has not done its work: whoever asked for
        // the stop gets it as a cancellation, never as a success.
        if (StopRequested()) {
            LogText(u"The list stops before step " + Ascii(std::to_string(index + 1).c_str()) +
                    u": a stop was asked for");
            rc = ERR_CANCELLED;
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
            rc = action->Describe(descriptions, context_, progress.description);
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
            LogStep(u"Action ", index + 1, progress.total, progress.name, progress.description, rc);
            LogNewRestartOperations(restartOperations);

            if (!callback) break;  // the action's own result stands
            const int answer = callback(&progress, bag);
            if (answer == PROGRESS_ANSWER_REPEAT) {
                --progress.done;
                repeat = true;
            } else if (answer == PROGRESS_ANSWER_ABORT) {
                stepFailure_ = rc;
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

void ActionRunner::PlanMainListWrites(std::vector<PlannedWrite>& out) {
    if (!list_ || !factory_) return;
    for (uint32_t index = 0; index < list_->ChildCount(); ++index) {
        std::unique_ptr<SetupAction> action(factory_->Create(list_->ChildAt(index)));
        if (action && action->Parse(0) == RESULT_OK) action->PlanWrites(context_, out);
    }
}

ResultCode ActionRunner::PreparePackageFiles() {
    PackageContent* package = context_.package;
    if (!package) return RESULT_OK;
    // Decided per entry from every element of both lists of the run mode
    // at once, so that an entry a later element needs is there before the
    // first one runs, and an entry only <File> copies is never written here.
    for (const char* name : {MainListName(context_.mode), FinishListName(context_.mode)}) {
        if (!name) continue;
        std::unique_ptr<ScriptNode> list = script_.FindSection(ACTION_LIST_ELEMENT, name);
        if (list) MarkPackageUses(*list, *package);
    }
    return package->ExtractMarked() ? RESULT_OK : ERR_FAILED;
}

ResultCode ActionRunner::RunFinishList(bool silentRun) {
    const char* listName = FinishListName(context_.mode);
    std::unique_ptr<ScriptNode> list =
        listName ? script_.FindSection(ACTION_LIST_ELEMENT, listName) : nullptr;
    if (!list) return ERR_NOT_FOUND;
    if (!factory_) return ERR_OUT_OF_MEMORY;
    ResultCode prepared = PreparePackageFiles();
    if (prepared != RESULT_OK) return prepared;

    // The descriptions serve the log only: the finish list shows no progress.
    std::unique_ptr<ScriptNode> descriptions = script_.FindSection(DESCRIPTIONS_SECTION, nullptr);
    LogText(u"Running the finish list \"" + Ascii(listName) + u"\" (" +
            Ascii(std::to_string(list->ChildCount()).c_str()) + u" steps)");
    size_t restartOperations = PendingRestartOperations().size();
    ResultCode rc = RESULT_OK;
    for (uint32_t index = 0; index < list->ChildCount(); ++index) {
        if (StopRequested()) {
            rc = RESULT_OK;
            break;
        }
        ScriptNode* element = list->ChildAt(index);
        std::unique_ptr<SetupAction> action(factory_->Create(element));
        if (!action) continue;  // unknown elements are passed over here
        EncodedString name, description;
        name.AssignAnsi(element->Name());
        if (descriptions) action->Describe(descriptions.get(), context_, description);
        // Whatever its kind: a step the script keeps for a person at the
        // screen (starting the product, opening a page) is left out when
        // nobody is there, or when the run belongs to a deployment tool.
        if (silentRun && element->GetAttributeBool(SKIP_IF_SILENT_ATTRIBUTE, 0)) {
            LogText(u"Skipped in a silent run: " + name.WideString() + u": " + description.WideString());
            continue;
        }
        rc = action->Execute(context_);
        action.reset();
        LogStep(u"Finish action ", index + 1, list->ChildCount(), name, description, rc);
        LogNewRestartOperations(restartOperations);
        if (rc != RESULT_OK) break;
    }
    return rc;
}

#include "actions/SetAppTaskSchedulerAction.h"

#include "script/AttributeReader.h"

#include <cstdlib>

#include "actions/FileActionsCommon.h"
#include "script/ScriptNode.h"

namespace {

bool IsCreate(const EncodedString& type) { return type.WideString() == u"Create"; }

}  // namespace

SetAppTaskSchedulerAction::SetAppTaskSchedulerAction(ScriptNode* node)
    : SetupAction(node), interval_(0) {}

SetAppTaskSchedulerAction::~SetAppTaskSchedulerAction() {}

TaskCommand SetAppTaskSchedulerAction::CommandOf(const EncodedString& type) {
    const std::u16string& text = type.WideString();
    if (text == u"Delete") return TASK_COMMAND_DELETE;
    if (text == u"Run") return TASK_COMMAND_RUN;
    if (text == u"End") return TASK_COMMAND_END;
    return TASK_COMMAND_CREATE;
}

ResultCode SetAppTaskSchedulerAction::ParseAttributes() {
    // Only "Create" needs a program and an interval (the table's check);
    // other types may leave them out, but an attribute given empty is
    // refused whatever the type.
    const AttributeReader reader(*Node(), "SetAppTaskScheduler");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Name", name_);
    if (rc == RESULT_OK) rc = reader.Text("Type", type_);
    if (rc == RESULT_OK) rc = reader.Text("Param", param_);
    if (rc == RESULT_OK) rc = reader.Text("AppPath", appPath_);
    if (rc != RESULT_OK) return rc;
    if (reader.Text("Description", description_) != RESULT_OK) description_ = EncodedString();
    // atoi's reading: a text that does not start with a number is 0, which
    // creates no task.
    interval_ = reader.Int("Interval");
    return RESULT_OK;
}

ResultCode SetAppTaskSchedulerAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                               EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    rc = DescribeFromTemplate(descriptions, "SetAppTaskScheduler", out,
                              {{u"$[name]", name_}, {u"$[type]", type_}});
    if (rc != RESULT_OK) return rc;
    // Only an exact "Create" shows what the task will start.
    if (IsCreate(type_)) {
        EncodedString suffix;
        suffix.AssignWide(u"[$[AppPath] $[Param]]");
        suffix.Replace(u"$[AppPath]", appPath_.WideString().c_str());
        suffix.Replace(u"$[Param]", param_.WideString().c_str());
        out.Append(suffix);
    }
    return RESULT_OK;
}

ResultCode SetAppTaskSchedulerAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    return ManageScheduledTask(name_.Wide(), appPath_.Wide(), param_.Wide(), interval_, CommandOf(type_),
                               description_.Wide());
}

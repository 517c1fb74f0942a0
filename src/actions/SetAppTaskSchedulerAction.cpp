#include "actions/SetAppTaskSchedulerAction.h"

#include <cstdlib>

#include "actions/FileActionsCommon.h"
#include "script/ScriptNode.h"

namespace {

// An attribute that may be left out but, when given, must not be empty:
// the reader's ERR_XML_NO_ATTRIBUTE when it is absent (`out` empty),
// ERR_INVALID_PARAMETER when it is empty.
ResultCode ReadNonEmptyIfPresent(const ScriptNode& node, const char* name, EncodedString& out) {
    out = EncodedString();
    ResultCode rc = node.GetAttribute(name, out);
    if (rc != RESULT_OK) return rc;
    return out.IsEmpty() ? ERR_INVALID_PARAMETER : RESULT_OK;
}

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
    const ScriptNode& node = *Node();
    ResultCode rc = fileaction::ReadRequiredText(node, "Name", name_);
    if (rc != RESULT_OK) return rc;
    rc = fileaction::ReadRequiredText(node, "Type", type_);
    if (rc != RESULT_OK) return rc;
    // Only "Create" written exactly needs a program and an interval; other
    // kinds may leave them out, but an attribute given empty is an error
    // whatever the kind.
    const bool create = IsCreate(type_);
    rc = ReadNonEmptyIfPresent(node, "Param", param_);
    if (rc == ERR_XML_NO_ATTRIBUTE) rc = RESULT_OK;
    if (rc != RESULT_OK) return rc;
    rc = ReadNonEmptyIfPresent(node, "AppPath", appPath_);
    if (rc == ERR_XML_NO_ATTRIBUTE && !create) rc = RESULT_OK;
    if (rc != RESULT_OK) return rc;
    description_ = EncodedString();
    if (node.GetAttribute("Description", description_) != RESULT_OK) description_ = EncodedString();

    // atoi's reading: a text that does not start with a number is 0, which
    // creates no task.
    interval_ = 0;
    EncodedString interval;
    rc = ReadNonEmptyIfPresent(node, "Interval", interval);
    if (rc == ERR_XML_NO_ATTRIBUTE && !create) rc = RESULT_OK;
    if (rc != RESULT_OK || interval.IsEmpty()) return rc;
    interval_ = std::atoi(interval.Ansi());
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

#pragma once
// <SetAppTaskScheduler>: creates, deletes, starts or ends one task of the
// Windows Task Scheduler.
//
//   Attribute      Kind                  Absent                         Meaning
//   "Name"         text, required,       parse fails                    the task's name
//                  not empty
//   "Type"         text, required,       parse fails                    "Create", "Delete", "Run" or "End" (exact);
//                  not empty                                            any other text creates like "Create"
//   "AppPath"      text, not empty       parse fails for "Create",      program the task starts
//                                        else none
//   "Param"        text, not empty       none                           the program's parameters
//   "Description"  text                  none                           the task's comment
//   "Interval"     decimal, not empty    parse fails for "Create",      minutes between starts; 0 (or no
//                                        else 0                         number) creates nothing
//
// A created task starts the program from 00:01 through the day every
// Interval minutes, every day, only while the installing user is logged on.
// Description template "SetAppTaskScheduler", placeholders $[name] and
// $[type]; for "Create" the text gets "[AppPath Param]" appended. Leaves
// WOW64 file-system redirection alone. The wizard goes on after any failure
// of this kind.
#include <cstdint>

#include "actions/SetupAction.h"
#include "sysutil/ScheduledTask.h"
#include "text/EncodedString.h"

class SetAppTaskSchedulerAction : public SetupAction {
public:
    explicit SetAppTaskSchedulerAction(ScriptNode* node);
    ~SetAppTaskSchedulerAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;

    // The command of a Type text: exact names, anything else is Create.
    static TaskCommand CommandOf(const EncodedString& type);

    const EncodedString& Name() const { return name_; }
    const EncodedString& AppPath() const { return appPath_; }
    const EncodedString& Type() const { return type_; }
    const EncodedString& Param() const { return param_; }
    int32_t Interval() const { return interval_; }
    const EncodedString& Description() const { return description_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString name_;
    EncodedString appPath_;
    EncodedString type_;
    EncodedString param_;
    int32_t interval_;
    EncodedString description_;
};

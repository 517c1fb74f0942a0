#pragma once
// <DelDir>: deletes a directory tree.
//
//   Attribute      Kind                      Absent       Meaning
//   "Src"          text, required, not empty parse fails  directory to delete
//   "CheckIsEmpty" bool                      true         delete only an empty directory
//
// Description template "DelDir", placeholder $[src]; ' CheckIsEmpty="True"'
// is appended when set.
#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class DelDirAction : public SetupAction {
public:
    explicit DelDirAction(ScriptNode* node);
    ~DelDirAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Source() const { return source_; }
    bool CheckIsEmpty() const { return checkIsEmpty_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString source_;
    bool checkIsEmpty_;
    FsRedirectionOff redirectionOff_;  // last: off for the action's whole life
};

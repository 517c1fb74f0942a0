#pragma once
// <DelFile>: deletes one file, or leaves it to the next restart when it is
// in use.
//
//   Attribute     Kind                      Absent       Meaning
//   "Src"         text, required, not empty parse fails  file to delete
//   "Unregister"  bool                      false        shown in the description only
//   "os"          text                      no condition "os64": only on 64-bit Windows
//
// Description template "DelFile", placeholder $[src]; ' UnRegister="True"'
// is appended when set.
#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class DelFileAction : public SetupAction {
public:
    explicit DelFileAction(ScriptNode* node);
    ~DelFileAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Source() const { return source_; }
    bool Unregister() const { return unregister_; }
    const EncodedString& Os() const { return os_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString source_;
    bool unregister_;
    EncodedString os_;
    FsRedirectionOff redirectionOff_;  // last: off for the action's whole life
};

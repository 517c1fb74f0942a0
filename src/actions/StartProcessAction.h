#pragma once
// <StartProcess>: starts a program (or opens a document) through the shell.
//
//   Attribute  Kind                       Absent       Meaning
//   "Src"      text, required, not empty  parse fails  program or document to start
//   "CmdLine"  text, always read as UTF-8 empty        parameters passed to it
//   "Silent"   bool                       true         start it hidden
//   "Wait"     bool                       true         wait until it ends
//
// Description template "StartProcess", placeholder $[src]; then
// ' CmdLine="..."' when there is a command line, ' Silent="true|false"' and
// ' Wait="true|false"' are appended.
// Redirection is left alone: the program starts as the system would start it.
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class StartProcessAction : public SetupAction {
public:
    explicit StartProcessAction(ScriptNode* node);
    ~StartProcessAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    // Parse(0); then the result of LaunchProcess: 0 once started (and, with
    // Wait, ended), or the shell's error (2 for a program that does not exist).
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Source() const { return source_; }
    const EncodedString& CommandLine() const { return commandLine_; }
    bool Silent() const { return silent_; }
    bool Wait() const { return wait_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString source_;
    EncodedString commandLine_;
    bool silent_;
    bool wait_;
};

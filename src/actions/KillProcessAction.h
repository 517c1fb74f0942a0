#pragma once
// <KillProcess>: ends the running copies of a program, or one process.
//
//   Attribute  Kind              Absent          Meaning
//   "Name"     text, not empty   "Pid" is read   full path of the executable (only processes
//                                                started from exactly that file) or its bare
//                                                file name (every process of that name)
//   "Pid"      decimal integer   0               process id, read only when "Name" is absent;
//                                                read as "%d" reads it
//
// Neither a name nor a non-zero id: the parse fails with ERR_SCRIPT_INCOMPLETE.
// Description template "KillProcess", placeholder $[pname] (the name, or
// the id in decimal).
// Redirection is off while the action lives, so that a full path names the
// file it names on 64-bit Windows.
#include <cstdint>

#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class KillProcessAction : public SetupAction {
public:
    explicit KillProcessAction(ScriptNode* node);
    ~KillProcessAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    // Parse(0); then by name the result of KillProcessesByPath (0 also when
    // nothing matches). By id: 0 when the process has ended, ERROR_TIMEOUT
    // (1460) when it still runs after the waits, the system's error when it
    // cannot be opened (87 for an id no process has).
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Name() const { return name_; }
    int32_t ProcessId() const { return processId_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString name_;
    int32_t processId_;
    FsRedirectionOff redirectionOff_;  // last: off for the action's whole life
};

#pragma once
// <CreateShortcut>: puts a shell link to an installed program into one of
// the all-users shell folders (the user's own in a per-user run),
// optionally in a subfolder. Removing it at
// uninstallation is left to <DelFile> and <DelDir>.
//
//   Attribute     Kind                       Absent       Meaning
//   "RootPath"    text, required, not empty  parse fails  a path within one folder of the run; selects it
//   "Name"        text, required, not empty  parse fails  the link's file name; ".lnk" added when missing
//   "Src"         text, required, not empty  parse fails  the program the link starts
//   "SubDirName"  text                       none         subfolder (several levels allowed) of the folder
//   "Icon"        text                       the target   file holding the icon
//   "Index"       decimal                    0            index of the icon in that file
//   "CmdLine"     text                       none         the link's command-line arguments
//
// The folder is the first of Startup, Programs menu, Start menu and desktop
// (all users; the current user's own in a per-user run) whose path occurs
// in RootPath (case-sensitive); what follows that path in RootPath is not
// used. Startup comes first because it lies inside the Programs menu: a
// RootPath in the Startup folder means Startup. A RootPath in none of them
// (a per-user folder in a per-machine run, an all-users one in a per-user
// run) fails with ERROR_INVALID_PARAMETER (87).
//
// Description template "CreateShortcut", placeholder $[path]: RootPath,
// SubDirName and Name joined by backslashes, as written.
#include <cstdint>

#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class CreateShortcutAction : public SetupAction {
public:
    explicit CreateShortcutAction(ScriptNode* node);
    ~CreateShortcutAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& RootPath() const { return rootPath_; }
    const EncodedString& SubDirName() const { return subDirName_; }
    const EncodedString& Name() const { return name_; }
    const EncodedString& Target() const { return target_; }
    const EncodedString& Icon() const { return icon_; }
    int32_t IconIndex() const { return iconIndex_; }
    const EncodedString& Arguments() const { return arguments_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString rootPath_;
    EncodedString subDirName_;
    EncodedString name_;
    EncodedString target_;
    EncodedString icon_;
    int32_t iconIndex_;
    EncodedString arguments_;
    FsRedirectionOff redirectionOff_;  // last: off for the action's whole life
};

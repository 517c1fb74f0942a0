/*
 * Implements <DelDir>. It reads Src and CheckIsEmpty and describes the directory through the
 * "DelDir" template. On execution it removes the whole tree with DeleteDirectoryTree, first
 * testing for emptiness when CheckIsEmpty is set.
 */
#include "actions/DelDirAction.h"

#include "script/AttributeReader.h"

#include <windows.h>
#include <shlwapi.h>

#include "actions/FileActionsCommon.h"
#include "sysutil/FileUtils.h"

DelDirAction::DelDirAction(ScriptNode* node) : SetupAction(node), checkIsEmpty_(true) {}

DelDirAction::~DelDirAction() {}

ResultCode DelDirAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "DelDir");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Src", source_);
    if (rc != RESULT_OK) return rc;
    // CheckIsEmpty is read only after Check and Src succeeded; on their failure the field keeps
    // its earlier value, true on a new action.
    checkIsEmpty_ = reader.Bool("CheckIsEmpty") != 0;
    return RESULT_OK;
}

ResultCode DelDirAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                  EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    rc = DescribeFromTemplate(descriptions, "DelDir", out, {{u"$[src]", source_}});
    if (rc != RESULT_OK) return rc;
    // The suffix is appended after the filled template, so it always ends the description.
    if (checkIsEmpty_) out.AppendWide(u" CheckIsEmpty=\"True\"");
    return RESULT_OK;
}

ResultCode DelDirAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // A directory that has entries, is missing or is no directory is left
    // alone, and that is no failure.
    if (checkIsEmpty_ && !PathIsDirectoryEmptyW(fileaction::Wide(source_))) return RESULT_OK;
    // Reached with the check off, or with a directory that was found empty.
    return DeleteDirectoryTree(source_.Wide());
}

/*
 * Implements <DelFile>. It reads Src, os and Unregister and describes the file through the
 * "DelFile" template. On execution it deletes the file with DeleteFileOrDefer.
 */
#include "actions/DelFileAction.h"

#include "script/AttributeReader.h"

#include "actions/FileActionsCommon.h"
#include "sysutil/FileUtils.h"

DelFileAction::DelFileAction(ScriptNode* node) : SetupAction(node), unregister_(false) {}

DelFileAction::~DelFileAction() {}

ResultCode DelFileAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "DelFile");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Src", source_);
    if (rc == RESULT_OK) rc = reader.Text("os", os_);
    // Unregister is read even when Check, Src or os failed, so the flag is set whatever the
    // result.
    unregister_ = reader.Bool("Unregister") != 0;
    // The result is the first failure among Check, Src and os, or success.
    return rc;
}

ResultCode DelFileAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                   EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    rc = DescribeFromTemplate(descriptions, "DelFile", out, {{u"$[src]", source_}});
    if (rc != RESULT_OK) return rc;
    // The suffix is spelled UnRegister, unlike the attribute it reflects.
    if (unregister_) out.AppendWide(u" UnRegister=\"True\"");
    return RESULT_OK;
}

ResultCode DelFileAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // On 32-bit Windows an os64 element deletes nothing and reports success.
    if (fileaction::IsFor64BitOnly(os_) && !IsWindows64()) return RESULT_OK;
    // "Unregister" is shown, not acted on: an uninstall list that wants the
    // server unregistered says so before it deletes the file.
    return DeleteFileOrDefer(source_.Wide());
}

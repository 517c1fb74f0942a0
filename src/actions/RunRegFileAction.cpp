#include "actions/RunRegFileAction.h"

#include "actions/RegistryActionsCommon.h"
#include "platform/WindowsVersion.h"
#include "sysutil/RegFileImport.h"

RunRegFileAction::RunRegFileAction(ScriptNode* node) : SetupAction(node), key64_(0) {}

RunRegFileAction::~RunRegFileAction() {}

ResultCode RunRegFileAction::ParseAttributes() {
    const ScriptNode& node = *Node();
    ResultCode rc = regaction::ReadRequiredText(node, "Src", source_);
    if (rc != RESULT_OK) return rc;
    key64_ = node.GetAttributeBool("Key64", 0);
    regaction::ReadOptionalText(node, "os", os_);
    return RESULT_OK;
}

ResultCode RunRegFileAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                      EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    return DescribeFromTemplate(descriptions, "RunRegFile", out, {{u"$[src]", source_}});
}

ResultCode RunRegFileAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    if (regaction::IsFor64BitOnly(os_) != IsWindows64()) return RESULT_OK;
    return ImportRegFile(source_.Wide(), key64_);
}

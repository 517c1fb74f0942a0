#include "actions/RunRegFileAction.h"

#include "script/AttributeReader.h"

#include "actions/RegistryActionsCommon.h"
#include "platform/WindowsVersion.h"
#include "sysutil/RegFileImport.h"

RunRegFileAction::RunRegFileAction(ScriptNode* node) : SetupAction(node), key64_(0) {}

RunRegFileAction::~RunRegFileAction() {}

ResultCode RunRegFileAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "RunRegFile");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Src", source_);
    if (rc == RESULT_OK) rc = reader.Text("os", os_);
    key64_ = reader.Bool("Key64");
    return rc;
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

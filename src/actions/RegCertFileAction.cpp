#include "actions/RegCertFileAction.h"

#include "actions/FileActionsCommon.h"
#include "sysutil/CertStore.h"

RegCertFileAction::RegCertFileAction(ScriptNode* node) : SetupAction(node) {}

RegCertFileAction::~RegCertFileAction() {}

ResultCode RegCertFileAction::ParseAttributes() {
    const ScriptNode& node = *Node();
    ResultCode rc = fileaction::ReadRequiredText(node, "Src", source_);
    if (rc != RESULT_OK) return rc;
    // Without the attribute the certificate goes to the user's personal
    // store; an attribute that is there but empty is a mistake in the script.
    if (node.GetAttribute("StoreName", storeName_) != RESULT_OK) {
        storeName_.AssignWide(u"MY");
        return RESULT_OK;
    }
    return storeName_.IsEmpty() ? ERR_INVALID_PARAMETER : RESULT_OK;
}

ResultCode RegCertFileAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                       EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    return DescribeFromTemplate(descriptions, "RegCertFile", out,
                                {{u"$[src]", source_}, {u"$[store]", storeName_}});
}

ResultCode RegCertFileAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    return ImportCertificateFile(source_.Wide(), storeName_.Wide());
}

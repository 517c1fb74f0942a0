#include "actions/RegCertFileAction.h"

#include "actions/SetupContext.h"

#include "script/AttributeReader.h"

#include "actions/FileActionsCommon.h"
#include "sysutil/CertStore.h"

RegCertFileAction::RegCertFileAction(ScriptNode* node) : SetupAction(node) {}

RegCertFileAction::~RegCertFileAction() {}

ResultCode RegCertFileAction::ParseAttributes() {
    // Without StoreName the certificate goes to the user's personal store
    // (the table's default); a StoreName that is there but empty is refused.
    const AttributeReader reader(*Node(), "RegCertFile");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Src", source_);
    if (rc == RESULT_OK) rc = reader.Text("StoreName", storeName_);
    return rc;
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
    // A per-user run adds to its user's stores, whatever store the element
    // names.
    return ImportCertificateFile(source_.Wide(), storeName_.Wide(), context.scope == RUN_SCOPE_USER);
}

/*
 * Parses the Url attribute and either fills the DelTrustedSite description template or removes
 * that pattern from the Trusted Sites zone. Both paths parse first and stop at a parse failure.
 */
#include "actions/DelTrustedSiteAction.h"

#include "script/AttributeReader.h"

#include "actions/FileActionsCommon.h"
#include "sysutil/TrustedSite.h"

DelTrustedSiteAction::DelTrustedSiteAction(ScriptNode* node) : SetupAction(node) {}

DelTrustedSiteAction::~DelTrustedSiteAction() {}

ResultCode DelTrustedSiteAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "DelTrustedSite");
    ResultCode rc = reader.Check();
    return rc == RESULT_OK ? reader.Text("Url", url_) : rc;
}

ResultCode DelTrustedSiteAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                          EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    return DescribeFromTemplate(descriptions, "DelTrustedSite", out, {{u"$[url]", url_}});
}

ResultCode DelTrustedSiteAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // SetTrustedSite's result is returned as it is, with no mapping of what Windows answered.
    return SetTrustedSite(url_.Wide(), true);
}

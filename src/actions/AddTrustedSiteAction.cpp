/*
 * Implements <AddTrustedSite>. It reads Url, describes it through the "AddTrustedSite" template,
 * and on execution hands it to SetTrustedSite.
 */
#include "actions/AddTrustedSiteAction.h"

#include "script/AttributeReader.h"

#include "actions/FileActionsCommon.h"
#include "sysutil/TrustedSite.h"

AddTrustedSiteAction::AddTrustedSiteAction(ScriptNode* node) : SetupAction(node) {}

AddTrustedSiteAction::~AddTrustedSiteAction() {}

ResultCode AddTrustedSiteAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "AddTrustedSite");
    // Check runs before Url is read; when Check fails, Url is never read and Check's code is
    // returned.
    ResultCode rc = reader.Check();
    return rc == RESULT_OK ? reader.Text("Url", url_) : rc;
}

ResultCode AddTrustedSiteAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                          EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // The URL is substituted for $[url] exactly as written.
    return DescribeFromTemplate(descriptions, "AddTrustedSite", out, {{u"$[url]", url_}});
}

ResultCode AddTrustedSiteAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    rc = SetTrustedSite(url_.Wide(), false);
    // A site that is in the zone already is where the script wants it.
    return rc == TRUSTED_SITE_ALREADY_MAPPED ? RESULT_OK : rc;
}

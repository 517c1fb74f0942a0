#pragma once
// <AddTrustedSite>: puts a web site into the Trusted Sites security zone.
//
//   Attribute  Kind                       Absent       Meaning
//   "Url"      text, required, not empty  parse fails  zone-mapping pattern, passed to Windows as written
//
// A pattern that is already mapped counts as added. Description template
// "AddTrustedSite", placeholder $[url]. Leaves WOW64 file-system
// redirection alone. The wizard goes on after any failure of this kind.
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class AddTrustedSiteAction : public SetupAction {
public:
    explicit AddTrustedSiteAction(ScriptNode* node);
    ~AddTrustedSiteAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Url() const { return url_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString url_;
};

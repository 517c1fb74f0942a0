#pragma once
// <DelTrustedSite>: takes a web site out of the Trusted Sites security zone.
//
//   Attribute  Kind                       Absent       Meaning
//   "Url"      text, required, not empty  parse fails  zone-mapping pattern, passed to Windows as written
//
// Whatever Windows answers for the removal is the result, also for a
// pattern that was not mapped. Description template "DelTrustedSite",
// placeholder $[url]. Leaves WOW64 file-system redirection alone. The
// wizard goes on after any failure of this kind.
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class DelTrustedSiteAction : public SetupAction {
public:
    explicit DelTrustedSiteAction(ScriptNode* node);
    ~DelTrustedSiteAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Url() const { return url_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString url_;
};

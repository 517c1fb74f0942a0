#pragma once
// <RegCertFile>: adds a DER-encoded X.509 certificate file to a system
// certificate store, replacing an equal certificate already there.
//
//   Attribute    Kind                       Absent       Meaning
//   "Src"        text, required, not empty  parse fails  the certificate file
//   "StoreName"  text, not empty if given   "MY"         system store (ChooseCertStore)
//
// Description template "RegCertFile", placeholders $[src] and $[store].
// Leaves WOW64 file-system redirection alone.
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class RegCertFileAction : public SetupAction {
public:
    explicit RegCertFileAction(ScriptNode* node);
    ~RegCertFileAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Source() const { return source_; }
    const EncodedString& StoreName() const { return storeName_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString source_;
    EncodedString storeName_;
};

#pragma once
// <UnRegCert>: deletes from a system certificate store every certificate
// bound to a private key that matches the filters.
//
//   Attribute    Kind                       Absent       Meaning
//   "StoreName"  text, required, not empty  parse fails  system store (ChooseCertStore)
//   "CertType"   text, required, not empty  parse fails  key algorithms: holds "RSA" and/or "SM2"
//   "KeySpec"    text, required, not empty  parse fails  key usages: holds "KEYEXCHANGE" and/or "SIGNATURE"
//   "CspName"    text                       any          provider the key must belong to (ignoring case)
//   "CntName"    text                       any          key container the key must live in (ignoring case)
//
// The words are found case-sensitively anywhere in the text, so any
// separator will do ("RSA|SM2"). Description template "UnRegCert",
// placeholders $[store] (StoreName) and $[src] (CertType). Leaves WOW64
// file-system redirection alone.
#include <cstdint>

#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class UnRegCertAction : public SetupAction {
public:
    explicit UnRegCertAction(ScriptNode* node);
    ~UnRegCertAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& StoreName() const { return storeName_; }
    const EncodedString& CertType() const { return certType_; }
    const EncodedString& KeySpec() const { return keySpec_; }
    const EncodedString& CspName() const { return cspName_; }
    const EncodedString& CntName() const { return cntName_; }

    // The filter bits of RemoveCertificates the texts name.
    static uint32_t KeyAlgorithmMask(const EncodedString& certType);
    static uint32_t KeyUsageMask(const EncodedString& keySpec);

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString storeName_;
    EncodedString certType_;
    EncodedString keySpec_;
    EncodedString cspName_;
    EncodedString cntName_;
};

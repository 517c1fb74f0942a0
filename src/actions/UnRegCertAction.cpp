/*
 * Carries out an UnRegCert element. Parsing reads three required texts and two optional key names.
 * Execute turns CertType and KeySpec into filter bitmasks by searching for words in them. It turns
 * empty names into null, then passes these to RemoveCertificates with the store name and whether
 * the run is per-user.
 */
#include "actions/UnRegCertAction.h"

#include "actions/SetupContext.h"

#include "script/AttributeReader.h"

#include "actions/FileActionsCommon.h"
#include "sysutil/CertStore.h"

namespace {

// The search is case-sensitive, so "rsa" or "Signature" add no bit.
bool Contains(const EncodedString& text, const char16_t* word) {
    return text.WideString().find(word) != std::u16string::npos;
}

// An optional filter: null when the script gives none.
const char16_t* OrNull(const EncodedString& text) { return text.IsEmpty() ? nullptr : text.Wide(); }

}  // namespace

UnRegCertAction::UnRegCertAction(ScriptNode* node) : SetupAction(node) {}

UnRegCertAction::~UnRegCertAction() {}

uint32_t UnRegCertAction::KeyAlgorithmMask(const EncodedString& certType) {
    // For example, "RSA|SM2" gives CERT_FILTER_RSA | CERT_FILTER_SM2. "DSA" gives 0, though it
    // passes the not-empty check of parsing.
    return (Contains(certType, u"RSA") ? CERT_FILTER_RSA : 0) | (Contains(certType, u"SM2") ? CERT_FILTER_SM2 : 0);
}

uint32_t UnRegCertAction::KeyUsageMask(const EncodedString& keySpec) {
    // "AT_SIGNATURE" gives CERT_FILTER_SIGNATURE alone, because the word is found anywhere in the
    // text.
    return (Contains(keySpec, u"KEYEXCHANGE") ? CERT_FILTER_KEYEXCHANGE : 0) |
           (Contains(keySpec, u"SIGNATURE") ? CERT_FILTER_SIGNATURE : 0);
}

ResultCode UnRegCertAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "UnRegCert");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("StoreName", storeName_);
    if (rc == RESULT_OK) rc = reader.Text("CertType", certType_);
    if (rc == RESULT_OK) rc = reader.Text("KeySpec", keySpec_);
    // The first failure among the three required texts ends the parse, and the optional names are
    // not read.
    if (rc != RESULT_OK) return rc;
    // The two name filters are optional; whatever their reading answers,
    // the parse stands.
    if (reader.Text("CspName", cspName_) != RESULT_OK) cspName_ = EncodedString();
    if (reader.Text("CntName", cntName_) != RESULT_OK) cntName_ = EncodedString();
    return RESULT_OK;
}

ResultCode UnRegCertAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                     EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // $[src] receives the CertType text, not a file path.
    return DescribeFromTemplate(descriptions, "UnRegCert", out,
                                {{u"$[store]", storeName_}, {u"$[src]", certType_}});
}

ResultCode UnRegCertAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // The last argument is true only for a per-user run. Any other scope passes false.
    return RemoveCertificates(KeyAlgorithmMask(certType_), KeyUsageMask(keySpec_), OrNull(cspName_),
                              OrNull(cntName_), storeName_.Wide(), context.scope == RUN_SCOPE_USER);
}

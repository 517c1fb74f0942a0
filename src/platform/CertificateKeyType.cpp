#include "platform/CertificateKeyType.h"

#include <cstring>

#include "platform/DerTree.h"

namespace certkey {

namespace {

constexpr uint32_t kTagInteger = 0x02;
constexpr uint32_t kTagBitString = 0x03;
constexpr uint32_t kTagSequence = 0x30;
constexpr uint32_t kTagExplicitVersion = 0xA0;

// Text of an object identifier; every identifier of the table fits.
constexpr size_t kObjectIdTextSize = 64;

struct AlgorithmEntry {
    const char* objectId;
    uint32_t kind;
};

const AlgorithmEntry kAlgorithms[] = {
    {"1.2.840.113549.1.1.1", 1},     // rsaEncryption
    {"1.2.840.113549.1.1.4", 1},     // md5WithRSAEncryption
    {"1.2.840.113549.1.1.5", 1},     // sha1WithRSAEncryption
    {"1.2.840.113549.1.1.11", 1},    // sha256WithRSAEncryption
    {"1.2.840.113549.1.1.12", 1},    // sha384WithRSAEncryption
    {"1.2.840.113549.1.1.13", 1},    // sha512WithRSAEncryption
    {"1.3.14.3.2.29", 1},            // sha1WithRSASignature (OIW)
    {"1.2.840.113549.2.5", 1},       // MD5
    {"1.2.156.10197.1.504", 1},      // RSA with SM3
    {"1.2.156.10197.1.301", 2},      // SM2
    {"1.2.156.10197.1.501", 2},      // SM2 with SM3
    {"1.2.840.10045.2.1", 2},        // id-ecPublicKey
    {"1.3.14.3.2.26", 0},            // SHA-1
    {"1.2.156.10197.1.401", 0},      // SM3
    {"2.16.840.1.101.3.4.2.1", 0},   // SHA-256
    {"2.16.840.1.101.3.4.2.2", 0},   // SHA-384
    {"2.16.840.1.101.3.4.2.3", 0},   // SHA-512
    {"1.3.6.1.4.1.4929.1.7", 4},
    {"1.2.156.10197.1.301.3", 1024}, // SM2 encryption
};

bool Is(const DerNode* node, uint32_t tag) { return node && node->tag == tag; }

// The kind of the algorithm whose identifier is the first element of the
// AlgorithmIdentifier `sequence`.
ResultCode AlgorithmKind(const DerNode* sequence, uint32_t* kind) {
    if (!Is(sequence, kTagSequence) || !sequence->firstChild) return ERR_BAD_DATA;
    char text[kObjectIdTextSize];
    ResultCode rc = DerObjectIdToText(*sequence->firstChild, text, sizeof(text));
    if (rc != RESULT_OK) return rc;
    return LookupAlgorithmKind(text, kind) ? RESULT_OK : ERR_BAD_DATA;
}

// One header of an SM2 signature: short form, 0x81 or 0x82 only, content
// within `count`. Answers the header size and content length.
bool ReadSignatureHeader(const uint8_t* bytes, size_t count, uint32_t tag, size_t* headerSize,
                         size_t* length) {
    if (count < 2 || bytes[0] != tag) return false;
    DerNode header = {};
    if (ReadDerHeader(bytes, count, header) != RESULT_OK) return false;
    if (header.headerSize > 4) return false;  // 0x83 is not taken here
    *headerSize = header.headerSize;
    *length = header.contentLength;
    return true;
}

// An SM2 signature value: a SEQUENCE of two INTEGERs of at most 33 bytes.
// Only the form is checked; nothing is kept.
bool IsSm2SignatureForm(const uint8_t* bytes, size_t count) {
    size_t headerSize = 0;
    size_t length = 0;
    if (!ReadSignatureHeader(bytes, count, kTagSequence, &headerSize, &length)) return false;
    const uint8_t* pos = bytes + headerSize;
    size_t left = length;
    for (int i = 0; i < 2; ++i) {
        if (!ReadSignatureHeader(pos, left, kTagInteger, &headerSize, &length)) return false;
        if (length > 33) return false;
        pos += headerSize + length;
        left -= headerSize + length;
    }
    return true;
}

// The form of the key in the subjectPublicKey BIT STRING: 2 for an
// uncompressed 256-bit point, 1 for an RSA key of at least 1024 bits.
ResultCode KeyForm(const DerNode* key, uint32_t* form) {
    if (!Is(key, kTagBitString) || key->contentLength == 0 || key->content[0] != 0) return ERR_BAD_DATA;
    const uint8_t* bits = key->content + 1;
    size_t count = key->contentLength - 1;
    if (key->contentLength == 66 && bits[0] == 0x04) {
        *form = 2;
        return RESULT_OK;
    }
    if (key->contentLength <= 127) return ERR_BAD_DATA;
    DerTree rsaKey;
    ResultCode rc = rsaKey.Read(bits, count);
    if (rc != RESULT_OK) return rc;
    const DerNode* sequence = rsaKey.Root();
    if (!Is(sequence, kTagSequence)) return ERR_BAD_DATA;
    const DerNode* modulus = sequence->firstChild;
    if (!Is(modulus, kTagInteger) || modulus->contentLength < 129) return ERR_BAD_DATA;
    const DerNode* exponent = modulus->nextSibling;
    if (!Is(exponent, kTagInteger) || exponent->contentLength == 0) return ERR_BAD_DATA;
    *form = 1;
    return RESULT_OK;
}

ResultCode WalkCertificate(const DerNode* certificate, CertKeyType* type) {
    if (!Is(certificate, kTagSequence)) return ERR_BAD_DATA;
    const DerNode* toBeSigned = certificate->firstChild;
    if (!Is(toBeSigned, kTagSequence)) return ERR_BAD_DATA;
    const DerNode* signatureAlgorithm = toBeSigned->nextSibling;
    uint32_t signatureKind = 0;
    ResultCode rc = AlgorithmKind(signatureAlgorithm, &signatureKind);
    if (rc != RESULT_OK) return rc;

    const DerNode* signature = signatureAlgorithm->nextSibling;
    if (!Is(signature, kTagBitString) || signature->contentLength < 64) return ERR_BAD_DATA;
    if (signatureKind == 2 && !IsSm2SignatureForm(signature->content + 1, signature->contentLength - 1)) {
        return ERR_BAD_DATA;
    }

    // version [0], serialNumber, signature, issuer, validity, subject,
    // subjectPublicKeyInfo; what follows is not looked at.
    static const uint32_t kFields[] = {kTagExplicitVersion, kTagInteger, kTagSequence, kTagSequence,
                                       kTagSequence, kTagSequence, kTagSequence};
    const DerNode* field = toBeSigned->firstChild;
    const DerNode* publicKeyInfo = nullptr;
    for (uint32_t tag : kFields) {
        if (!Is(field, tag)) return ERR_BAD_DATA;
        publicKeyInfo = field;
        field = field->nextSibling;
    }

    const DerNode* algorithm = publicKeyInfo->firstChild;
    const DerNode* key = algorithm ? algorithm->nextSibling : nullptr;
    if (!key) return ERR_BAD_DATA;
    if (key->nextSibling) return ERR_BUFFER_TOO_SMALL;
    uint32_t keyKind = 0;
    rc = AlgorithmKind(algorithm, &keyKind);
    if (rc != RESULT_OK) return rc;
    uint32_t keyForm = 0;
    rc = KeyForm(key, &keyForm);
    if (rc != RESULT_OK) return rc;
    if (keyKind != keyForm) return ERR_BAD_DATA;
    *type = keyKind;
    return RESULT_OK;
}

}  // namespace

bool LookupAlgorithmKind(const char* objectId, uint32_t* kind) {
    if (!objectId) return false;
    for (const AlgorithmEntry& entry : kAlgorithms) {
        if (std::strcmp(entry.objectId, objectId) == 0) {
            if (kind) *kind = entry.kind;
            return true;
        }
    }
    return false;
}

ResultCode GetCertificateKeyType(const uint8_t* bytes, size_t count, CertKeyType* type) {
    if (!bytes || count == 0 || !type) return ERR_INVALID_PARAMETER;
    DerTree tree;
    ResultCode rc = tree.Read(bytes, count);
    if (rc != RESULT_OK) return rc;
    return WalkCertificate(tree.Root(), type);
}

}  // namespace certkey

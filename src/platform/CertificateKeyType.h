#pragma once
// The algorithm of a certificate's public key, read from the certificate's
// DER bytes: RSA, or SM2 (elliptic curve with 256-bit coordinates; keys of
// the generic elliptic-curve type with such a point count as SM2). The walk
// follows the fixed structure of an X.509 certificate strictly; the caller
// that removes certificates counts every failure as RSA.
#include <cstddef>
#include <cstdint>

#include "ResultCode.h"

// In a namespace of its own: the system's wincrypt.h declares an unrelated
// enumeration named CertKeyType, and the store code includes both.
namespace certkey {

typedef uint32_t CertKeyType;
constexpr CertKeyType CERT_KEY_RSA = 1;
constexpr CertKeyType CERT_KEY_SM2 = 2;

// The kind an algorithm identifier has in the table of known algorithms
// (1 RSA, 2 SM2 / elliptic curve, 0 digests, 4 and 1024 others); false when
// the identifier ("1.2.840.113549.1.1.1") is not in the table.
bool LookupAlgorithmKind(const char* objectId, uint32_t* kind);

// The key type of one DER-encoded X.509 certificate. 0 and `*type` 1 or 2
// on success; ERR_BAD_DATA when the bytes are not such a certificate, its
// algorithms are not in the table or its key is of an unknown form (version
// 1 certificates, ECDSA signatures, RSA keys under 1024 bits, compressed
// points, an identifier that does not match the key's form);
// ERR_BUFFER_TOO_SMALL when the subject public key information has more
// than two elements; ERR_OUT_OF_MEMORY; ERR_INVALID_PARAMETER without bytes
// or `type`. `*type` is untouched on failure.
ResultCode GetCertificateKeyType(const uint8_t* bytes, size_t count, CertKeyType* type);

}  // namespace certkey

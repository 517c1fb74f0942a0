#!/bin/sh
# Makes the test certificates of tests/platform (and of the certificate
# actions' tests) with Debian's OpenSSL 3. The files are committed; run this
# again only to renew them: ./make-certs.sh [output directory]
#
#   rsa2048-sha256.der     v3, RSA 2048 key, sha256WithRSAEncryption       -> RSA
#   sm2-sm3.der            v3, SM2 key, signed with SM2-with-SM3           -> SM2
#   ecp256-by-rsa.der      v3, id-ecPublicKey P-256 key, signed with RSA   -> SM2
#   v1-rsa.der             version 1 (no version element)                  -> fails
#   ecdsa-sha256.der       v3, P-256 key, ecdsa-with-SHA256                -> fails
#   rsa512.der             v3, RSA 512 key, signed with RSA                -> fails
#   ec-compressed.der      v3, compressed P-256 point, signed with RSA     -> fails
#   rsa2048-sha256.pem     the first one in PEM                            -> fails
#   rsa2048-appended.der   the first one with one byte appended            -> fails
#   rsaid-ecpoint.der      rsaEncryption identifier over an EC point       -> fails
#   sm2-sm3-2.der, rsa2048-b.der  further certificates for the store tests
set -eu
out=$(cd "${1:-$(dirname "$0")}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '[req]\ndistinguished_name=dn\n[dn]\n[v3]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nsubjectKeyIdentifier=hash\n' > v3.cnf
printf '[req]\ndistinguished_name=dn\n[dn]\n' > v1.cnf
days=36500

# Self-signed v3 certificate: key, subject, digest, output.
selfsigned() {
    openssl req -x509 -new -config v3.cnf -extensions v3 -key "$1" -subj "/CN=$2" "$3" \
        -days $days -set_serial "$4" -outform DER -out "$5"
}
# Certificate for the key $1 issued by the RSA key rsa2048.key.
issued() {
    openssl req -new -config v1.cnf -key "$1" -subj "/CN=$2" -out "$2.csr"
    openssl x509 -req -in "$2.csr" -CA ca.pem -CAkey rsa2048.key -sha256 -days $days -set_serial "$3" \
        ${4:+-extfile v3.cnf -extensions v3} -outform DER -out "$5"
}

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa2048.key 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa2048b.key 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:512 -out rsa512.key 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.key
openssl ec -in ec.key -conv_form compressed -out ec-compressed.key 2>/dev/null
openssl genpkey -algorithm SM2 -out sm2.key
openssl genpkey -algorithm SM2 -out sm2b.key

selfsigned rsa2048.key "ZS Test RSA" -sha256 1001 "$out/rsa2048-sha256.der"
selfsigned rsa2048b.key "ZS Test RSA B" -sha256 1002 "$out/rsa2048-b.der"
selfsigned ec.key "ZS Test ECDSA" -sha256 1003 "$out/ecdsa-sha256.der"
selfsigned sm2.key "ZS Test SM2" -sm3 1004 "$out/sm2-sm3.der"
selfsigned sm2b.key "ZS Test SM2 B" -sm3 1005 "$out/sm2-sm3-2.der"
openssl x509 -inform DER -in "$out/rsa2048-sha256.der" -out ca.pem

issued ec.key "ZS Test P-256" 1006 v3 "$out/ecp256-by-rsa.der"
issued ec-compressed.key "ZS Test Compressed" 1007 v3 "$out/ec-compressed.der"
issued rsa512.key "ZS Test RSA 512" 1008 v3 "$out/rsa512.der"
issued rsa2048b.key "ZS Test Version 1" 1009 "" "$out/v1-rsa.der"

openssl x509 -inform DER -in "$out/rsa2048-sha256.der" -outform PEM -out "$out/rsa2048-sha256.pem"
cp "$out/rsa2048-sha256.der" "$out/rsa2048-appended.der"
printf '\000' >> "$out/rsa2048-appended.der"
# Same-length swap of the key's AlgorithmIdentifier: id-ecPublicKey with
# prime256v1 becomes rsaEncryption with a 6-byte filler identifier, so the
# lengths around it stay right.
perl -0777 -pe 's/\x30\x13\x06\x07\x2A\x86\x48\xCE\x3D\x02\x01\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07/\x30\x13\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01\x06\x06\x2A\x86\x48\xCE\x3D\x01/' \
    "$out/ecp256-by-rsa.der" > "$out/rsaid-ecpoint.der"
cmp -s "$out/ecp256-by-rsa.der" "$out/rsaid-ecpoint.der" && { echo "key identifier not found" >&2; exit 1; }
echo "certificates written to $out"

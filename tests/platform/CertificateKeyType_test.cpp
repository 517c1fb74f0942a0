/*
 * Tests GetCertificateKeyType and the DerTree reader under it. A small DER writer builds
 * certificates to measure. Parts holds one element per field and passes as it stands, so each case
 * changes one field and expects a result code and a key type. Real certificates read from
 * tests/platform/data are checked whole and cut at every length. Further tests cover deep nesting,
 * tag and span rules, object identifier text with its buffer limit, and LookupAlgorithmKind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/CertificateKeyType.h"
#include "platform/DerTree.h"

using namespace certkey;

namespace {

// ---- a small DER writer for certificates made to measure ------------------

// One element; `form` forces a length form: 0 the minimal one, 0x81..0x84 a
// long form of that many bytes, 0x80 the indefinite form.
std::string Header(uint8_t tag, size_t n, int form = 0) {
    // The tag is always one byte here; two-byte tags are written by hand where needed.
    std::string out(1, static_cast<char>(tag));
    // The minimal form is chosen by size: 200 gives 0x81 (one length byte), 0x1234 gives 0x82.
    // Every length from 0x10000 up gets 0x83, and four length bytes come only when 0x84 is passed.
    if (form == 0) form = n < 0x80 ? 0 : n < 0x100 ? 0x81 : n < 0x10000 ? 0x82 : 0x83;
    if (form == 0) {
        out += static_cast<char>(n);
    } else {
        out += static_cast<char>(form);
        // Writes the length big-endian, highest byte first: for n = 0x1234 with form 0x82, i = 2
        // gives 0x12 and i = 1 gives 0x34.
        for (int i = form - 0x80; i > 0; --i) out += static_cast<char>((n >> (8 * (i - 1))) & 0xFF);
    }
    return out;
}
std::string Tlv(uint8_t tag, const std::string& content, int form = 0) {
    // Indefinite form: tag, 0x80, the content, then two zero bytes as its end mark.
    if (form == 0x80) return std::string(1, static_cast<char>(tag)) + '\x80' + content + std::string(2, '\0');
    return Header(tag, content.size(), form) + content;
}
std::string Seq(const std::string& c, int form = 0) { return Tlv(0x30, c, form); }
// The fill byte 0x45 has its high bit clear, so under DER the integer reads as positive and no
// leading zero byte is needed.
std::string Int(size_t bytes, char fill = '\x45') { return Tlv(0x02, std::string(bytes, fill)); }
// Prepends the unused-bits count 0. In RsaKey the bit string has a three-byte header, so this byte
// sits at index 3, which is the byte the "unused bits in the key" case sets to 1.
std::string Bits(const std::string& c) { return Tlv(0x03, std::string(1, '\0') + c); }

const std::string kRsaEncryption = Tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01");
const std::string kSha256WithRsa = Tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B");
const std::string kEcPublicKey = Tlv(0x06, std::string("\x2A\x86\x48\xCE\x3D\x02\x01", 7));
const std::string kSm2WithSm3 = Tlv(0x06, std::string("\x2A\x81\x1C\xCF\x55\x01\x83\x75", 8));
const std::string kSha1 = Tlv(0x06, "\x2B\x0E\x03\x02\x1A");
const std::string kEcdsaWithSha256 = Tlv(0x06, std::string("\x2A\x86\x48\xCE\x3D\x04\x03\x02", 8));

// The default of 129 modulus bytes is the smallest the walk accepts; the case with 128 fails.
std::string RsaKey(size_t modulusBytes = 129) { return Bits(Seq(Int(modulusBytes) + Int(3))); }
// A 65-byte point starting with 0x04; the 33-byte point and the point without 0x04 are both
// refused.
std::string EcPoint() { return Bits("\x04" + std::string(64, '\x11')); }
std::string RsaSignature() { return Bits(std::string(256, '\x5A')); }
// Integers of 33 and 32 bytes pass; a 34-byte integer is refused.
std::string Sm2Signature(size_t r = 33, size_t s = 32) { return Bits(Seq(Int(r) + Int(s))); }

// The defaults give an RSA key under a SHA-256-with-RSA signature, which yields CERT_KEY_RSA.
// extraKeyElement stays empty unless a case adds a third element to the key information.
struct Parts {
    std::string version = Tlv(0xA0, Tlv(0x02, "\x02"));
    std::string keyAlgorithm = Seq(kRsaEncryption + Tlv(0x05, ""));
    std::string key = RsaKey();
    std::string extraKeyElement;
    std::string signatureAlgorithm = Seq(kSha256WithRsa + Tlv(0x05, ""));
    std::string signature = RsaSignature();

    // The inner sequence holds version, serial, signature algorithm, issuer, validity, subject,
    // key information and an empty [3] extensions element, in that order. The outer sequence then
    // adds the signature algorithm again and the signature.
    std::string Build() const {
        // One name serves as both issuer and subject.
        std::string name = Seq(Tlv(0x31, Seq(Tlv(0x06, "\x55\x04\x03") + Tlv(0x0C, "ZS"))));
        std::string tbs = version + Int(2) + signatureAlgorithm + name +
                          Seq(Tlv(0x17, "260101000000Z") + Tlv(0x17, "360101000000Z")) + name +
                          Seq(keyAlgorithm + key + extraKeyElement) + Tlv(0xA3, Seq(""));
        return Seq(Seq(tbs) + signatureAlgorithm + signature);
    }
};

// Passes the string's bytes and its exact size, so a cut string is seen as cut.
ResultCode KeyType(const std::string& der, CertKeyType* type) {
    return GetCertificateKeyType(reinterpret_cast<const uint8_t*>(der.data()), der.size(), type);
}

// Paths are resolved against the source tree. A missing file yields an empty string, which the
// callers catch with ASSERT_FALSE.
std::string DataFile(const char* name) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(SourcePath(std::string("tests/platform/data/") + name), bytes)) << name;
    return bytes;
}

// ---- certificates made by OpenSSL ----------------------------------------

TEST(CertificateKeyType, CertificatesFromOpenSsl) {
    // result is the expected code; type is checked only when that code is RESULT_OK.
    struct Case {
        const char* file;
        ResultCode result;
        CertKeyType type;
    } cases[] = {
        {"rsa2048-sha256.der", RESULT_OK, CERT_KEY_RSA},
        {"rsa2048-b.der", RESULT_OK, CERT_KEY_RSA},
        {"sm2-sm3.der", RESULT_OK, CERT_KEY_SM2},
        {"ecp256-by-rsa.der", RESULT_OK, CERT_KEY_SM2},
        {"v1-rsa.der", ERR_BAD_DATA, 0},             // no explicit version
        {"ecdsa-sha256.der", ERR_BAD_DATA, 0},       // signature algorithm not known
        {"rsa512.der", ERR_BAD_DATA, 0},             // modulus under 129 bytes
        {"ec-compressed.der", ERR_BAD_DATA, 0},      // 33-byte point
        {"rsa2048-sha256.pem", ERR_BAD_DATA, 0},     // Base64 text
        {"rsa2048-appended.der", ERR_BAD_DATA, 0},   // outer element does not span the bytes
        {"rsaid-ecpoint.der", ERR_BAD_DATA, 0},      // RSA identifier, point form
    };
    // Each case reads its own file, so one missing file fails at its own name.
    for (const Case& c : cases) {
        std::string der = DataFile(c.file);
        ASSERT_FALSE(der.empty()) << c.file;
        // 77 is no key type; any failing case that still writes the output shows up in the second
        // check.
        CertKeyType type = 77;
        EXPECT_EQ(c.result, KeyType(der, &type)) << c.file;
        EXPECT_EQ(c.result == RESULT_OK ? c.type : 77u, type) << c.file;
    }
}

// Every prefix must be refused, from the empty one up to one byte short of the whole file.
TEST(CertificateKeyType, EveryCutOfARealCertificateFails) {
    for (const char* file : {"rsa2048-sha256.der", "sm2-sm3.der"}) {
        std::string der = DataFile(file);
        // n stops below der.size(), so the full certificate is never checked here;
        // CertificatesFromOpenSsl covers it.
        for (size_t n = 0; n < der.size(); ++n) {
            CertKeyType type = 0;
            EXPECT_NE(RESULT_OK, KeyType(der.substr(0, n), &type)) << file << " cut at " << n;
        }
    }
    // A null input with a nonzero size and a null output pointer each give ERR_INVALID_PARAMETER,
    // not ERR_BAD_DATA.
    CertKeyType type = 0;
    EXPECT_EQ(ERR_INVALID_PARAMETER, GetCertificateKeyType(nullptr, 10, &type));
    EXPECT_EQ(ERR_INVALID_PARAMETER, KeyType(DataFile("sm2-sm3.der"), nullptr));
}

// ---- the walk's rules over certificates made to measure --------------------

TEST(CertificateKeyType, WalkRules) {
    // change edits a default Parts before it is built; an empty lambda keeps the defaults.
    struct Case {
        const char* what;
        void (*change)(Parts&);
        ResultCode result;
        CertKeyType type;
    } cases[] = {
        {"RSA key", [](Parts&) {}, RESULT_OK, CERT_KEY_RSA},
        {"EC key under an RSA signature",
         [](Parts& p) { p.keyAlgorithm = Seq(kEcPublicKey); p.key = EcPoint(); }, RESULT_OK, CERT_KEY_SM2},
        {"SM2 signature of two integers",
         [](Parts& p) { p.signatureAlgorithm = Seq(kSm2WithSm3); p.signature = Sm2Signature(); },
         RESULT_OK, CERT_KEY_RSA},
        {"SM2 signature integer of 34 bytes",
         [](Parts& p) { p.signatureAlgorithm = Seq(kSm2WithSm3); p.signature = Sm2Signature(34, 32); },
         ERR_BAD_DATA, 0},
        {"SM2 signature that is no sequence",
         [](Parts& p) { p.signatureAlgorithm = Seq(kSm2WithSm3); p.signature = RsaSignature(); },
         ERR_BAD_DATA, 0},
        {"SM2 signature with one integer",
         [](Parts& p) {
             // Only the signature algorithm is SM2 here; the key stays the default RSA one.
             p.signatureAlgorithm = Seq(kSm2WithSm3);
             // The sequence holds a single integer. The 40 zero bytes lie inside the bit string
             // but after the sequence.
             p.signature = Bits(Seq(Int(33)) + std::string(40, '\0'));
         },
         ERR_BAD_DATA, 0},
        {"digest identifier as signature algorithm (kind 0 passes)",
         [](Parts& p) { p.signatureAlgorithm = Seq(kSha1); }, RESULT_OK, CERT_KEY_RSA},
        {"ECDSA signature algorithm", [](Parts& p) { p.signatureAlgorithm = Seq(kEcdsaWithSha256); },
         ERR_BAD_DATA, 0},
        {"signature of 63 bytes", [](Parts& p) { p.signature = Tlv(0x03, std::string(63, '\0')); },
         ERR_BAD_DATA, 0},
        {"signature algorithm without identifier", [](Parts& p) { p.signatureAlgorithm = Seq(""); },
         ERR_BAD_DATA, 0},
        {"no version element", [](Parts& p) { p.version.clear(); }, ERR_BAD_DATA, 0},
        {"three elements in the key information",
         [](Parts& p) { p.extraKeyElement = Tlv(0x05, ""); }, ERR_BUFFER_TOO_SMALL, 0},
        {"one element in the key information", [](Parts& p) { p.key.clear(); }, ERR_BAD_DATA, 0},
        {"modulus of 128 bytes", [](Parts& p) { p.key = RsaKey(128); }, ERR_BAD_DATA, 0},
        {"RSA key without exponent", [](Parts& p) { p.key = Bits(Seq(Int(129))); }, ERR_BAD_DATA, 0},
        {"unused bits in the key", [](Parts& p) { p.key[3] = 1; }, ERR_BAD_DATA, 0},
        {"RSA identifier over a point", [](Parts& p) { p.key = EcPoint(); }, ERR_BAD_DATA, 0},
        {"EC identifier over an RSA key", [](Parts& p) { p.keyAlgorithm = Seq(kEcPublicKey); },
         ERR_BAD_DATA, 0},
        {"point without 04", [](Parts& p) { p.keyAlgorithm = Seq(kEcPublicKey); p.key = Bits(std::string(65, 5)); },
         ERR_BAD_DATA, 0},
        {"unknown key identifier",
         [](Parts& p) { p.keyAlgorithm = Seq(Tlv(0x06, "\x2A\x03")); }, ERR_BAD_DATA, 0},
        {"identifier with an unfinished arc",
         [](Parts& p) { p.keyAlgorithm = Seq(Tlv(0x06, "\x2A\x86")); }, ERR_BAD_DATA, 0},
        {"identifier of more than 63 characters",
         [](Parts& p) { p.keyAlgorithm = Seq(Tlv(0x06, "\x2A" + std::string(30, '\x7F'))); },
         ERR_BAD_DATA, 0},
        {"indefinite length in the version", [](Parts& p) { p.version = Tlv(0xA0, Tlv(0x02, "\x02"), 0x80); },
         ERR_BAD_DATA, 0},
        {"long form for a short length", [](Parts& p) { p.version = Tlv(0xA0, Tlv(0x02, "\x02"), 0x81); },
         ERR_BAD_DATA, 0},
        {"two length bytes for a one-byte length",
         [](Parts& p) { p.key = Tlv(0x03, p.key.substr(3), 0x82); }, ERR_BAD_DATA, 0},
        {"four length bytes", [](Parts& p) { p.signature = Tlv(0x03, p.signature.substr(4), 0x84); },
         ERR_BAD_DATA, 0},
    };
    for (const Case& c : cases) {
        Parts parts;
        c.change(parts);
        // The same 77 sentinel as above: on failure the output must be left as it was.
        CertKeyType type = 77;
        EXPECT_EQ(c.result, KeyType(parts.Build(), &type)) << c.what;
        EXPECT_EQ(c.result == RESULT_OK ? c.type : 77u, type) << c.what;
    }
    // The outer length in a longer form than needed.
    std::string der = Parts().Build();
    // The default certificate is between 0x100 and 0xFFFF bytes long, so its outer length uses two
    // bytes after 0x82, and substr(2) starts at those bytes.
    ASSERT_EQ('\x82', der[1]);
    CertKeyType type = 0;
    // Prefixing 0x30 0x83 0x00 restates the same length in three bytes with a leading zero, which
    // must be refused as longer than needed.
    EXPECT_EQ(ERR_BAD_DATA, KeyType(std::string("\x30\x83\x00", 3) + der.substr(2), &type));
}

// ---- the reader and the identifier text ------------------------------------

TEST(DerTree, ShapeTagsAndExactSpans) {
    // SEQUENCE { [31] two-byte tag, empty SET, INTEGER 5 }
    std::string der = Seq(std::string("\xBF\x1F\x02\x07\x00", 5) + Tlv(0x31, "") + Tlv(0x02, "\x05"));
    // The first child's tag is 0xBF 0x1F followed by length 2. Its content 0x07 0x00 is read as an
    // empty child with tag 7.
    DerTree tree;
    ASSERT_EQ(RESULT_OK, tree.Read(reinterpret_cast<const uint8_t*>(der.data()), der.size()));
    const DerNode* root = tree.Root();
    ASSERT_NE(nullptr, root);
    EXPECT_TRUE(root->constructed);
    const DerNode* first = root->firstChild;
    ASSERT_NE(nullptr, first);
    // Both tag bytes are kept in the tag value, and headerSize counts them plus the one length
    // byte.
    EXPECT_EQ(0xBF1Fu, first->tag);
    EXPECT_EQ(3u, first->headerSize);
    ASSERT_NE(nullptr, first->firstChild);
    EXPECT_EQ(7u, first->firstChild->tag);  // element inside the [31] element
    const DerNode* set = first->nextSibling;
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(0x31u, set->tag);
    EXPECT_EQ(nullptr, set->firstChild);
    ASSERT_NE(nullptr, set->nextSibling);
    EXPECT_EQ(5, set->nextSibling->content[0]);
    EXPECT_EQ(root, set->nextSibling->parent);

    // Each input must fail and leave no root behind.
    const std::string bad[] = {
        Seq(Tlv(0x02, "\x05")) + '\0',                // trailing byte
        Seq(std::string("\x02\x02\x05", 3)),          // child longer than its parent
        std::string("\x30\x03\x02\x01", 4),           // content cut
        std::string("\x1F", 1),                       // two-byte tag cut
        Seq(std::string("\x02\x00\x00", 3)),          // parent not filled by whole elements
        std::string("\x04\x81\x7F") + std::string(0x7F, 'x'),  // 0x81 for a short length
    };
    for (const std::string& b : bad) {
        DerTree t;
        EXPECT_EQ(ERR_BAD_DATA, t.Read(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
        EXPECT_EQ(nullptr, t.Root());
    }
}

TEST(DerTree, DeepNestingNeitherCrashesNorFails) {
    // 200000 nested empty-ended SEQUENCEs would exhaust a recursive reader.
    std::vector<std::string> headers;
    // length is the size of everything the next header must span, starting with the 2 bytes of the
    // innermost 0x05 0x00.
    size_t length = 2;
    for (int i = 0; i < 200000; ++i) {
        std::string header = Header(0x30, length);
        // Headers grow from 2 to 3, 4 and 5 bytes as length passes 0x80, 0x100 and 0x10000, so
        // each new length includes them.
        length += header.size();
        headers.push_back(header);
    }
    std::string der;
    // The last header built spans all the others, so the headers are written in reverse order to
    // put the outermost first.
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) der += *it;
    der += std::string("\x05\x00", 2);
    DerTree tree;
    ASSERT_EQ(RESULT_OK, tree.Read(reinterpret_cast<const uint8_t*>(der.data()), der.size()));
    CertKeyType type = 0;
    // The tree reads, but it has no certificate's shape, so the key walk refuses it without
    // failing on depth.
    EXPECT_EQ(ERR_BAD_DATA, KeyType(der, &type));
}

TEST(DerTree, ObjectIdentifierText) {
    struct Case {
        std::string content;
        const char* text;  // null: fails
    } cases[] = {
        {"\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", "1.2.840.113549.1.1.1"},
        {"\x60\x86\x48\x01\x65\x03\x04\x02\x01", "2.16.840.1.101.3.4.2.1"},
        {std::string("\x2A\x81\x1C\xCF\x55\x01\x82\x2D\x03", 9), "1.2.156.10197.1.301.3"},
        {"\x2A", "1.2"},
        {"\x2A\x86", nullptr},                                                // unfinished arc
        {"\x2A" + std::string(10, '\xFF') + "\x7F", nullptr},                 // arc beyond 64 bits
    };
    for (const Case& c : cases) {
        std::string der = Tlv(0x06, c.content);
        DerTree tree;
        ASSERT_EQ(RESULT_OK, tree.Read(reinterpret_cast<const uint8_t*>(der.data()), der.size()));
        char text[64];
        ResultCode rc = DerObjectIdToText(*tree.Root(), text, sizeof(text));
        if (c.text) {
            EXPECT_EQ(RESULT_OK, rc);
            EXPECT_STREQ(c.text, text);
        } else {
            EXPECT_EQ(ERR_BAD_DATA, rc);
        }
    }
    // Text that does not fit is refused; the buffer's end is never passed.
    std::string der = Tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01");
    DerTree tree;
    ASSERT_EQ(RESULT_OK, tree.Read(reinterpret_cast<const uint8_t*>(der.data()), der.size()));
    // The identifier's text is 20 characters long and needs 21 bytes with its terminator.
    char small[21];
    std::memset(small, '#', sizeof(small));
    // With a capacity of 20 the call is refused, and the guard byte at index 20 must stay
    // untouched.
    EXPECT_EQ(ERR_BAD_DATA, DerObjectIdToText(*tree.Root(), small, 20));
    EXPECT_EQ('#', small[20]);
    char exact[21];
    EXPECT_EQ(RESULT_OK, DerObjectIdToText(*tree.Root(), exact, sizeof(exact)));

    std::string integer = Tlv(0x02, "\x01");
    // The same tree object is read again, this time holding an INTEGER, which is refused as an
    // identifier.
    ASSERT_EQ(RESULT_OK, tree.Read(reinterpret_cast<const uint8_t*>(integer.data()), integer.size()));
    EXPECT_EQ(ERR_BAD_DATA, DerObjectIdToText(*tree.Root(), exact, sizeof(exact)));

    uint32_t kind = 0;
    // The text matches the third case above and maps to kind 1024; the other text is not in the
    // table.
    EXPECT_TRUE(LookupAlgorithmKind("1.2.156.10197.1.301.3", &kind));
    EXPECT_EQ(1024u, kind);
    EXPECT_FALSE(LookupAlgorithmKind("1.2.840.10045.4.3.2", &kind));
}

}  // namespace

/*
 * Tests the certificate-removal action on a store made per test among the current user's system
 * stores, filled from kMembers with key-provider records and friendly names and deleted in
 * TearDown. Run builds one UnRegCert element naming that store plus the given filter attributes
 * and executes it; Left reports which member files remain and Snapshot their properties, so each
 * test compares the store before and after. The filters select by key algorithm, key usage,
 * provider and container; removals are journalled, and a journal that cannot save stops them
 * before anything is removed.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "CertActionsTest.h"
#include "MemoryChangeJournal.h"
#include "actions/ActionFactory.h"
#include "actions/UnRegCertAction.h"
#include "sysutil/CertStore.h"

using namespace certtest;

namespace {

// A certificate of the test store, the key-provider record it gets (none
// when `provider` is null) and its friendly name (none when null).
struct Member {
    const char* file;
    const wchar_t* provider;
    const wchar_t* container;
    // 1 and 2 are AT_KEYEXCHANGE and AT_SIGNATURE; one member uses 3 to give a spec outside both.
    DWORD keySpec;
    const wchar_t* friendlyName;
};

// rsa: RSA keys; sm2: SM2 and P-256 keys; v1/ecdsa: key type not readable,
// so counted as RSA.
const Member kMembers[] = {
    {"rsa2048-sha256.der", L"ZS Test CSP", L"C1", AT_KEYEXCHANGE, L"Signing key"},
    {"rsa2048-b.der", L"ZS Test CSP", L"C2", AT_SIGNATURE},
    {"sm2-sm3.der", L"ZS Test CSP", L"C3", AT_SIGNATURE},
    {"sm2-sm3-2.der", L"Other CSP", L"C1", AT_KEYEXCHANGE},
    {"ecp256-by-rsa.der", nullptr, nullptr, 0},
    {"v1-rsa.der", L"ZS Test CSP", L"C4", AT_SIGNATURE},
    {"ecdsa-sha256.der", L"Other CSP", nullptr, 3},
};

class UnRegCertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the store first, since Filters calls SetUp again to restore every member after
        // each case removes some.
        Store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER).RemoveAll();
        Store store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_NE(nullptr, store.Get());
        for (const Member& m : kMembers) {
            std::string der = CertBytes(m.file);
            ASSERT_FALSE(der.empty()) << m.file;
            PCCERT_CONTEXT added = nullptr;
            // Replacing an existing copy keeps repeated SetUp calls from failing on certificates
            // still present.
            ASSERT_TRUE(CertAddEncodedCertificateToStore(store.Get(), X509_ASN_ENCODING,
                                                         reinterpret_cast<const BYTE*>(der.data()),
                                                         static_cast<DWORD>(der.size()),
                                                         CERT_STORE_ADD_REPLACE_EXISTING, &added))
                << m.file;
            // Only members with a provider get a record; one of them has a null container, which a
            // container filter never matches.
            if (m.provider) {
                CRYPT_KEY_PROV_INFO info = {};
                info.pwszProvName = const_cast<wchar_t*>(m.provider);
                info.pwszContainerName = const_cast<wchar_t*>(m.container);
                // Every record claims PROV_RSA_FULL whatever the key, yet SM2 filters still tell
                // the SM2 members apart, so the algorithm is not taken from this field.
                info.dwProvType = PROV_RSA_FULL;
                info.dwKeySpec = m.keySpec;
                EXPECT_TRUE(CertSetCertificateContextProperty(added, CERT_KEY_PROV_INFO_PROP_ID, 0, &info))
                    << m.file;
            }
            if (m.friendlyName) {
                // The size in bytes counts the terminating null.
                CRYPT_DATA_BLOB blob = {static_cast<DWORD>((wcslen(m.friendlyName) + 1) * sizeof(wchar_t)),
                                        reinterpret_cast<BYTE*>(const_cast<wchar_t*>(m.friendlyName))};
                EXPECT_TRUE(CertSetCertificateContextProperty(added, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob));
            }
            CertFreeCertificateContext(added);
        }
    }
    void TearDown() override {
        {
            Store store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
            store.RemoveAll();
        }
        // The store handle is closed in the block above before CERT_STORE_DELETE_FLAG deletes the
        // system store itself.
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG,
                      name.c_str());
    }

    ResultCode Run(const std::string& filters) {
        // The store name is turned to UTF-8 by widening each wchar_t to a char16_t.
        OneAction<UnRegCertAction> one("<UnRegCert StoreName=\"" + U8(std::u16string(name.begin(), name.end())) +
                                       "\" " + filters + "/>");
        return one.Execute();
    }
    // The files still in the store.
    std::set<std::string> Left() {
        Store store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
        std::set<std::string> left;
        for (const Member& m : kMembers) {
            if (store.Count(m.file) > 0) left.insert(m.file);
        }
        return left;
    }

    // Every member's properties in the store (CertActionsTest.h).
    std::map<std::string, std::string> Snapshot() {
        Store store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
        std::map<std::string, std::string> all;
        for (const Member& m : kMembers) all[m.file] = store.Properties(m.file);
        return all;
    }

    // A unique name per fixture keeps tests from sharing a store.
    std::wstring name = W(UniqueStoreName("UnReg"));
};

TEST_F(UnRegCertTest, Filters) {
    struct Case {
        const char* filters;
        // Words may be separated by |, a space or a comma, as the cases show.
        std::set<std::string> removed;
    } cases[] = {
        // Every key of one provider, whatever its container; the name is
        // compared ignoring case.
        {"CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\" CspName=\"zs test csp\"",
         {"rsa2048-sha256.der", "rsa2048-b.der", "sm2-sm3.der", "v1-rsa.der"}},
        // SM2 only: RSA keys and keys of unknown type (counted as RSA) stay.
        {"CertType=\"SM2\" KeySpec=\"KEYEXCHANGE SIGNATURE\"", {"sm2-sm3.der", "sm2-sm3-2.der"}},
        // Exchange keys only; a dwKeySpec other than 1 or 2 passes
        // whatever the usage mask.
        {"CertType=\"RSA\" KeySpec=\"KEYEXCHANGE\"", {"rsa2048-sha256.der", "ecdsa-sha256.der"}},
        {"CertType=\"RSA,SM2\" KeySpec=\"SIGNATURE\" CntName=\"c2\"", {"rsa2048-b.der"}},
        {"CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\" CspName=\"Other CSP\" CntName=\"C1\"",
         {"sm2-sm3-2.der"}},
        // A container filter leaves out records without a container.
        {"CertType=\"RSA\" KeySpec=\"KEYEXCHANGE\" CntName=\"C9\"", {}},
        // Words are matched case-sensitively.
        {"CertType=\"rsa|sm2\" KeySpec=\"keyexchange|signature\"", {}},
        {"CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\" CspName=\"Nobody\"", {}},
    };
    for (const Case& c : cases) {
        // Each case starts from the full store, and expected is every member not in removed.
        SetUp();
        std::set<std::string> expected;
        for (const Member& m : kMembers) {
            if (!c.removed.count(m.file)) expected.insert(m.file);
        }
        EXPECT_EQ(0u, Run(c.filters)) << c.filters;
        EXPECT_EQ(expected, Left()) << c.filters;
    }
    // Everything that has a record goes; the one without stays.
    SetUp();
    EXPECT_EQ(0u, Run("CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\""));
    EXPECT_EQ(std::set<std::string>({"ecp256-by-rsa.der"}), Left());
    // A second run finds nothing to remove and still succeeds.
    EXPECT_EQ(0u, Run("CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\""));
}

TEST_F(UnRegCertTest, ParseDescriptionAndMasks) {
    struct Case {
        const char* attributes;
        ResultCode result;
        const char* text;
    } cases[] = {
        {"StoreName=\"MY\" CertType=\"RSA|SM2\" KeySpec=\"SIGNATURE\"", 0,
         "Remove RSA|SM2 keys from MY ($[dest])"},
        {"CertType=\"RSA\" KeySpec=\"SIGNATURE\"", ERR_XML_NO_ATTRIBUTE, ""},
        {"StoreName=\"MY\" KeySpec=\"SIGNATURE\"", ERR_XML_NO_ATTRIBUTE, ""},
        {"StoreName=\"MY\" CertType=\"RSA\"", ERR_XML_NO_ATTRIBUTE, ""},
        {"StoreName=\"\" CertType=\"RSA\"", ERR_INVALID_PARAMETER, ""},
        {"StoreName=\"MY\" CertType=\"RSA\" KeySpec=\"\"", ERR_INVALID_PARAMETER, ""},
    };
    for (const Case& c : cases) {
        OneAction<UnRegCertAction> one(std::string("<UnRegCert ") + c.attributes + "/>");
        ASSERT_TRUE(one.action);
        // rc starts at 1 so each case shows Describe sets it.
        ResultCode rc = 1;
        // An empty StoreName is reported as invalid before the missing KeySpec; $[dest] stays as
        // written in the text.
        EXPECT_EQ(c.text, one.Describe(&rc)) << c.attributes;
        EXPECT_EQ(c.result, rc) << c.attributes;
    }

    // Each word is looked for inside the text, case-sensitively and with no separator needed: RSA
    // and KEYEXCHANGE give bit 1, SM2 and SIGNATURE bit 2, so SM2SIGNATURE gives 2 and 2.
    struct Mask {
        const char16_t* text;
        uint32_t algorithms;
        uint32_t usages;
    } masks[] = {
        {u"RSA|SM2 KEYEXCHANGE|SIGNATURE", 3, 3},
        {u"SM2SIGNATURE", 2, 2},
        {u"RSAKEYEXCHANGE", 1, 1},
        {u"rsa sm2 signature", 0, 0},
        {u"", 0, 0},
    };
    for (const Mask& m : masks) {
        EncodedString text = EncodedString::FromWide(m.text, 65001);
        EXPECT_EQ(m.algorithms, UnRegCertAction::KeyAlgorithmMask(text)) << U8(m.text);
        EXPECT_EQ(m.usages, UnRegCertAction::KeyUsageMask(text)) << U8(m.text);
    }

    ActionFactory factory;
    OneAction<UnRegCertAction> element("<UnRegCert/>");
    // The factory makes an UnRegCertAction from the element alone, although it has none of the
    // attributes Parse requires.
    std::unique_ptr<SetupAction> made(factory.Create(element.script.list->ChildAt(0)));
    EXPECT_NE(nullptr, dynamic_cast<UnRegCertAction*>(made.get()));
}

TEST_F(UnRegCertTest, RemovedCertificatesComeBackWithTheirProperties) {
    const std::map<std::string, std::string> before = Snapshot();
    // Pins the recorded properties of the member with a friendly name, so the snapshot format is
    // known before the comparisons.
    EXPECT_EQ("1 name=Signing key provider=ZS Test CSP container=C1 spec=1 type=1", before.at("rsa2048-sha256.der"));

    TempDir dir;
    MemoryChangeJournal journal(dir.WidePath());
    EXPECT_EQ(0u, Run("CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\""));
    EXPECT_EQ(std::set<std::string>({"ecp256-by-rsa.der"}), Left());
    // Six records, one per removed certificate; each keeps the store's location flag as Number(0).
    ASSERT_EQ(6u, journal.records.size());
    for (const UndoRecord& r : journal.records) {
        EXPECT_EQ(UNDO_CERTIFICATE_SAVED, r.kind);
        EXPECT_EQ(UNDO_CHANGE_REMOVE, r.change);
        EXPECT_EQ(static_cast<uint64_t>(CERT_SYSTEM_STORE_CURRENT_USER), r.Number(0));
    }
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(before, Snapshot());
    // Again (an interrupted rollback): each certificate is there once.
    EXPECT_EQ(0u, journal.UndoAll());
    EXPECT_EQ(before, Snapshot());
}

TEST_F(UnRegCertTest, NothingIsRemovedWhenTheJournalCannotSave) {
    const std::map<std::string, std::string> before = Snapshot();
    TempDir dir;
    MemoryChangeJournal journal(dir.WidePath());
    journal.failAppend = ERROR_DISK_FULL;
    // The failed append's error is returned and every member keeps its properties.
    EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL), Run("CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\""));
    EXPECT_EQ(before, Snapshot());
}

}  // namespace

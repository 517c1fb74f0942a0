#include <gtest/gtest.h>

#include "CertActionsTest.h"
#include "actions/ActionFactory.h"
#include "actions/RegCertFileAction.h"
#include "appcore/SetupDialogLogic.h"
#include "sysutil/CertStore.h"
#include "sysutil/Handles.h"

using namespace certtest;

namespace {

ResultCode Register(const std::string& attributes) {
    OneAction<RegCertFileAction> one("<RegCertFile " + attributes + "/>");
    return one.Execute();
}

std::string Src(const std::string& file) { return "Src=\"" + CertPath(file) + "\""; }

TEST(RegCertFileAction, ParseAndDescription) {
    struct Case {
        const char* attributes;
        ResultCode result;
        const char* text;
        ResultCode executed;
    } cases[] = {
        {"Src=\"C:\\none.cer\"", 0, "Register C:\\none.cer in MY", ERROR_FILE_NOT_FOUND},
        {"Src=\"C:\\none.cer\" StoreName=\"root\"", 0, "Register C:\\none.cer in root", ERROR_FILE_NOT_FOUND},
        {"Src=\"C:\\none.cer\" StoreName=\"\"", ERR_INVALID_PARAMETER, "", ERR_INVALID_PARAMETER},
        {"Src=\"\" StoreName=\"MY\"", ERR_INVALID_PARAMETER, "", ERR_INVALID_PARAMETER},
        {"StoreName=\"MY\"", ERR_XML_NO_ATTRIBUTE, "", ERR_XML_NO_ATTRIBUTE},
    };
    for (const Case& c : cases) {
        OneAction<RegCertFileAction> one(std::string("<RegCertFile ") + c.attributes + "/>");
        ASSERT_TRUE(one.action) << c.attributes;
        ResultCode rc = 1;
        EXPECT_EQ(c.text, one.Describe(&rc)) << c.attributes;
        EXPECT_EQ(c.result, rc) << c.attributes;
        EXPECT_EQ(c.executed, one.Execute()) << c.attributes;
    }
}

TEST(RegCertFileAction, ImportsIntoTheChosenStoreOnce) {
    const std::string custom = UniqueStoreName("Reg");
    struct Case {
        const char* attribute;
        std::wstring store;
        DWORD location;
    } cases[] = {
        {"", L"MY", CERT_SYSTEM_STORE_CURRENT_USER},
        {" StoreName=\"my\"", L"MY", CERT_SYSTEM_STORE_CURRENT_USER},
        {" StoreName=\"rOoT\"", L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE},
        {" StoreName=\"ca\"", L"CA", CERT_SYSTEM_STORE_LOCAL_MACHINE},
    };
    // A store handle shows the store as it was when it was opened: each
    // look opens it anew.
    for (const Case& c : cases) {
        Store(c.store.c_str(), c.location).Remove("rsa2048-sha256.der");
        EXPECT_EQ(0, Store(c.store.c_str(), c.location).Count("rsa2048-sha256.der"));
        EXPECT_EQ(0u, Register(Src("rsa2048-sha256.der") + c.attribute)) << c.attribute;
        EXPECT_EQ(0u, Register(Src("rsa2048-sha256.der") + c.attribute)) << c.attribute;
        EXPECT_EQ(1, Store(c.store.c_str(), c.location).Count("rsa2048-sha256.der")) << c.attribute;
        Store(c.store.c_str(), c.location).Remove("rsa2048-sha256.der");
    }

    // Another name is the current user's store of that name, made when missing.
    const std::wstring name = W(custom);
    EXPECT_EQ(0u, Register(Src("sm2-sm3.der") + " StoreName=\"" + custom + "\""));
    EXPECT_EQ(0u, Register(Src("sm2-sm3.der") + " StoreName=\"" + custom + "\""));
    {
        Store store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
        EXPECT_EQ(1, store.Count("sm2-sm3.der"));
        EXPECT_EQ(1, store.Total());
        Store machine(name.c_str(), CERT_SYSTEM_STORE_LOCAL_MACHINE);
        EXPECT_EQ(0, machine.Count("sm2-sm3.der"));
        store.RemoveAll();
    }
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG,
                  name.c_str());
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_DELETE_FLAG,
                  name.c_str());
}

TEST(RegCertFileAction, FileFailures) {
    TempDir dir;
    const std::string custom = UniqueStoreName("RegFail");
    const std::string store = " StoreName=\"" + custom + "\"";

    // A PEM file is no DER certificate: the system's own decoding error.
    std::string pem = CertBytes("rsa2048-sha256.pem");
    ASSERT_FALSE(pem.empty());
    SetLastError(0);
    ASSERT_EQ(nullptr, CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(pem.data()),
                                                    static_cast<DWORD>(pem.size())));
    const DWORD decodeError = GetLastError();
    EXPECT_NE(0u, decodeError);
    EXPECT_EQ(decodeError, Register(Src("rsa2048-sha256.pem") + store));

    EXPECT_EQ(2u, Register("Src=\"" + dir.Path() + "missing.cer\"" + store));
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "empty.cer", ""));
    EXPECT_EQ(ERR_BAD_DATA, Register("Src=\"" + dir.Path() + "empty.cer\"" + store));

    // The file is read without sharing: one held open by another fails.
    const std::string held = dir.Path() + "held.cer";
    ASSERT_TRUE(WriteFileBytes(held, CertBytes("rsa2048-b.der")));
    {
        UniqueHandle open(CreateFileW(W(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        ASSERT_TRUE(open);
        EXPECT_EQ(static_cast<ResultCode>(ERROR_SHARING_VIOLATION), Register("Src=\"" + held + "\"" + store));
    }
    EXPECT_EQ(0u, Register("Src=\"" + held + "\"" + store));

    // The helpers' own argument checks.
    EXPECT_EQ(ERR_INVALID_PARAMETER, ImportCertificateFile(u"", u"MY"));
    EXPECT_EQ(ERR_INVALID_PARAMETER, ImportCertificateFile(nullptr, u"MY"));
    const uint8_t byte = 0x30;
    EXPECT_EQ(ERR_INVALID_PARAMETER, ImportCertificate(&byte, 0, u"MY"));
    EXPECT_EQ(ERR_INVALID_PARAMETER, ImportCertificate(nullptr, 1, u"MY"));

    const std::wstring name = W(custom);
    {
        Store s(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
        EXPECT_EQ(1, s.Total());
        s.RemoveAll();
    }
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG,
                  name.c_str());
}

TEST(RegCertFileAction, FactoryAndRunEnd) {
    OneAction<RegCertFileAction> one("<RegCertFile Src=\"C:\\a.cer\"/>");
    ActionFactory factory;
    std::unique_ptr<SetupAction> made(factory.Create(one.script.list->ChildAt(0)));
    EXPECT_NE(nullptr, dynamic_cast<RegCertFileAction*>(made.get()));
    // A failing certificate action ends the wizard's run.
    EXPECT_EQ(1, ProgressAnswer("RegCertFile", 2));
    EXPECT_EQ(1, ProgressAnswer("UnRegCert", ERROR_ACCESS_DENIED));
}

}  // namespace

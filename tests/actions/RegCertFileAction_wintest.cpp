/*
 * Exercises <RegCertFile> against the real system certificate stores: parsing and descriptions,
 * which store and location each StoreName reaches, how file and argument failures come back, and
 * how a run's change journal undoes an import. Register builds one action from attribute text and
 * runs it, while Store opens a store afresh for every look, so counts always reflect the latest
 * writes. Tests that make a store of their own give it a unique name, empty it and then delete it
 * with CERT_STORE_DELETE_FLAG before ending.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "CertActionsTest.h"
#include "MemoryChangeJournal.h"
#include "actions/ActionFactory.h"
#include "actions/RegCertFileAction.h"
#include "appcore/SetupDialogLogic.h"
#include "sysutil/CertStore.h"
#include "sysutil/Handles.h"

using namespace certtest;

namespace {

// Each call parses a fresh one-element script and returns what Execute gives, so two calls are two
// independent runs against the same store.
ResultCode Register(const std::string& attributes) {
    OneAction<RegCertFileAction> one("<RegCertFile " + attributes + "/>");
    return one.Execute();
}

// Builds the Src attribute from the full path CertPath gives for a test certificate file.
std::string Src(const std::string& file) { return "Src=\"" + CertPath(file) + "\""; }

TEST(RegCertFileAction, ParseAndDescription) {
    struct Case {
        const char* attributes;
        ResultCode result;
        const char* text;
        // result is what Describe reports and text its output, empty when parsing fails; executed
        // is what Execute then returns: a parse error again, or ERROR_FILE_NOT_FOUND for the
        // absent C:\none.cer.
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
        // Starting at 1 rather than 0 makes the check fail if Describe leaves the code untouched
        // where 0 is expected.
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
        // The store name comes back upper-cased; ROOT and CA go to the machine's stores, while MY
        // and a missing StoreName go to the current user's.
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
        // Removing first keeps leftovers of earlier runs out of the count, and the zero count
        // confirms the clean start.
        Store(c.store.c_str(), c.location).Remove("rsa2048-sha256.der");
        EXPECT_EQ(0, Store(c.store.c_str(), c.location).Count("rsa2048-sha256.der"));
        EXPECT_EQ(0u, Register(Src("rsa2048-sha256.der") + c.attribute)) << c.attribute;
        // Importing the same certificate again succeeds and still leaves exactly one copy.
        EXPECT_EQ(0u, Register(Src("rsa2048-sha256.der") + c.attribute)) << c.attribute;
        EXPECT_EQ(1, Store(c.store.c_str(), c.location).Count("rsa2048-sha256.der")) << c.attribute;
        Store(c.store.c_str(), c.location).Remove("rsa2048-sha256.der");
    }

    // Another name is the current user's store of that name, made when missing.
    const std::wstring name = W(custom);
    // A name no system store has makes a store under the current user; two imports still leave one
    // certificate, and the machine's store of that name does not get it.
    EXPECT_EQ(0u, Register(Src("sm2-sm3.der") + " StoreName=\"" + custom + "\""));
    EXPECT_EQ(0u, Register(Src("sm2-sm3.der") + " StoreName=\"" + custom + "\""));
    {
        Store store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
        EXPECT_EQ(1, store.Count("sm2-sm3.der"));
        EXPECT_EQ(1, store.Total());
        Store machine(name.c_str(), CERT_SYSTEM_STORE_LOCAL_MACHINE);
        EXPECT_EQ(0, machine.Count("sm2-sm3.der"));
        // The store is emptied before deletion so nothing of the test remains.
        store.RemoveAll();
    }
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG,
                  name.c_str());
    // The machine location is deleted as well, so no store of the unique name stays in either
    // location.
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_DELETE_FLAG,
                  name.c_str());
}

// A per-user run adds to the current user's store of the name, the
// machine's stores' names included, and leaves the machine's stores alone.
TEST(RegCertFileAction, APerUserRunUsesTheUsersStores) {
    for (const wchar_t* store : {L"ROOT", L"CA"}) {
        // Widens each character as it stands, which is enough for these ASCII store names.
        const std::string name(store, store + std::wcslen(store));
        Store(store, CERT_SYSTEM_STORE_CURRENT_USER).Remove("rsa2048-sha256.der");
        // Clearing both locations first means the counts below show only what this run did.
        Store(store, CERT_SYSTEM_STORE_LOCAL_MACHINE).Remove("rsa2048-sha256.der");
        OneAction<RegCertFileAction> one("<RegCertFile " + Src("rsa2048-sha256.der") + " StoreName=\"" + name +
                                         "\"/>");
        // A per-user scope sends ROOT and CA to the current user's stores instead of the machine's
        // ones the previous test reached.
        one.context.scope = RUN_SCOPE_USER;
        EXPECT_EQ(0u, one.Execute()) << name;
        EXPECT_EQ(1, Store(store, CERT_SYSTEM_STORE_CURRENT_USER).Count("rsa2048-sha256.der")) << name;
        EXPECT_EQ(0, Store(store, CERT_SYSTEM_STORE_LOCAL_MACHINE).Count("rsa2048-sha256.der")) << name;
        Store(store, CERT_SYSTEM_STORE_CURRENT_USER).Remove("rsa2048-sha256.der");
    }
}

TEST(RegCertFileAction, FileFailures) {
    TempDir dir;
    const std::string custom = UniqueStoreName("RegFail");
    const std::string store = " StoreName=\"" + custom + "\"";

    // A PEM file is no DER certificate: the system's own decoding error.
    std::string pem = CertBytes("rsa2048-sha256.pem");
    ASSERT_FALSE(pem.empty());
    // Clearing the last error first ensures the code read after the failed decode is the decoder's
    // own; EXPECT_NE then checks one was set.
    SetLastError(0);
    ASSERT_EQ(nullptr, CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(pem.data()),
                                                    static_cast<DWORD>(pem.size())));
    const DWORD decodeError = GetLastError();
    EXPECT_NE(0u, decodeError);
    EXPECT_EQ(decodeError, Register(Src("rsa2048-sha256.pem") + store));

    // 2 is the system's file-not-found code.
    EXPECT_EQ(2u, Register("Src=\"" + dir.Path() + "missing.cer\"" + store));
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "empty.cer", ""));
    // A zero-byte file fails with ERR_BAD_DATA rather than a system error.
    EXPECT_EQ(ERR_BAD_DATA, Register("Src=\"" + dir.Path() + "empty.cer\"" + store));

    // The file is read without sharing: one held open by another fails.
    const std::string held = dir.Path() + "held.cer";
    ASSERT_TRUE(WriteFileBytes(held, CertBytes("rsa2048-b.der")));
    {
        // Our handle allows other readers, yet the action's open still fails while it is held;
        // once the scope closes it, the same file imports.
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
        // Of all the Register calls above, only the import of held.cer after its handle closed
        // added a certificate.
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
    // The factory maps the element name to this action class.
    EXPECT_NE(nullptr, dynamic_cast<RegCertFileAction*>(made.get()));
    // A failing certificate action ends the wizard's run.
    EXPECT_EQ(1, ProgressAnswer("RegCertFile", 2));
    EXPECT_EQ(1, ProgressAnswer("UnRegCert", ERROR_ACCESS_DENIED));
}

// ---- inside a run's transaction ---------------------------------------------

// Adds the certificate `file` to the store with a friendly name (set on the
// context the addition answers: the store keeps it).
void AddNamed(const Store& store, const std::string& file, const wchar_t* name) {
    std::string der = CertBytes(file);
    PCCERT_CONTEXT added = nullptr;
    // CERT_STORE_ADD_REPLACE_EXISTING overwrites any copy, and `added` receives the stored context
    // whose properties the store keeps.
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store.Get(), X509_ASN_ENCODING,
                                                 reinterpret_cast<const BYTE*>(der.data()),
                                                 static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                 &added));
    // The size counts the terminating null: "Kept name" is 9 characters plus 1, so 10 wide
    // characters.
    CRYPT_DATA_BLOB blob = {static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)),
                            reinterpret_cast<BYTE*>(const_cast<wchar_t*>(name))};
    EXPECT_TRUE(CertSetCertificateContextProperty(added, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob));
    // The context returned by the addition must be freed by the caller.
    CertFreeCertificateContext(added);
}

TEST(RegCertFileUndo, AnAddedCertificateGoesAndAReplacedOneComesBackWithItsProperties) {
    const std::string custom = UniqueStoreName("RegUndo");
    const std::wstring name = W(custom);
    struct Case {
        std::string attribute;
        std::wstring store;
        DWORD location;
        bool present;  // in the store before the run, with a friendly name
    } cases[] = {
        {" StoreName=\"" + custom + "\"", name, CERT_SYSTEM_STORE_CURRENT_USER, false},
        {" StoreName=\"" + custom + "\"", name, CERT_SYSTEM_STORE_CURRENT_USER, true},
        {" StoreName=\"root\"", L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, false},
        {" StoreName=\"root\"", L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, true},
    };
    const std::string file = "rsa2048-b.der";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute + (c.present ? " present" : " absent"));
        Store(c.store.c_str(), c.location).Remove(file);
        if (c.present) {
            AddNamed(Store(c.store.c_str(), c.location), file, L"Kept name");
        }
        // A snapshot such as "1 name=Kept name" or "0", compared again after each undo.
        const std::string before = Store(c.store.c_str(), c.location).Properties(file);
        EXPECT_EQ(c.present ? "1 name=Kept name" : "0", before);

        TempDir dir;
        MemoryChangeJournal journal(dir.WidePath());
        EXPECT_EQ(0u, Register(Src(file) + c.attribute));
        // The second run finds its own certificate already there, so the journal still holds a
        // single record.
        EXPECT_EQ(0u, Register(Src(file) + c.attribute));  // saves nothing more
        ASSERT_EQ(1u, journal.records.size());
        const UndoRecord& r = journal.records[0];
        // SAVED when an earlier copy existed to restore, ADDED when the certificate is new.
        EXPECT_EQ(c.present ? UNDO_CERTIFICATE_SAVED : UNDO_CERTIFICATE_ADDED, r.kind);
        EXPECT_EQ(UNDO_CHANGE_WRITE, r.change);
        // Number 0 is the store location flag and text 0 the store name, so the undo reopens the
        // very store written.
        EXPECT_EQ(c.location, r.Number(0));
        EXPECT_EQ(std::u16string(c.store.begin(), c.store.end()), r.Text(0));
        if (!c.present) {
            // An addition records only a 20-byte hash of the certificate, the length the shortHash
            // case below relies on.
            EXPECT_EQ(20u, r.data.size());
        }
        EXPECT_EQ(1, Store(c.store.c_str(), c.location).Count(file));

        // Undo restores the earlier state, properties included; a second undo also succeeds and
        // changes nothing.
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Store(c.store.c_str(), c.location).Properties(file));
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Store(c.store.c_str(), c.location).Properties(file));
        Store(c.store.c_str(), c.location).Remove(file);
    }
    {
        Store store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
        // After all cases the custom store holds nothing.
        EXPECT_EQ(0, store.Total());
    }
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG,
                  name.c_str());

    // An addition to a store that is not there has nothing to take away,
    // and the undo makes no store.
    const std::wstring none = W(UniqueStoreName("RegUndoNone"));
    UndoRecord added;
    added.kind = UNDO_CERTIFICATE_ADDED;
    added.numbers = {CERT_SYSTEM_STORE_CURRENT_USER};
    added.texts = {std::u16string(none.begin(), none.end())};
    // Any 20 bytes do here, since the store does not exist.
    added.data.assign(20, 0x5A);
    EXPECT_EQ(0u, UndoChange(added));
    EXPECT_EQ(nullptr, CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, none.c_str()));
    // Records no run writes.
    UndoRecord location = added;
    // A location number that no run writes.
    location.numbers = {0x30000};
    UndoRecord shortHash = added;
    // One byte shorter than the hash an addition records.
    shortHash.data.resize(19);
    UndoRecord saved = added;
    saved.kind = UNDO_CERTIFICATE_SAVED;
    // A saved record with no data has nothing to restore.
    saved.data.clear();
    EXPECT_EQ(ERR_BAD_DATA, UndoChange(location));
    EXPECT_EQ(ERR_BAD_DATA, UndoChange(shortHash));
    EXPECT_EQ(ERR_BAD_DATA, UndoChange(saved));
}

TEST(RegCertFileUndo, NothingIsAddedWhenTheJournalCannotSave) {
    const std::string custom = UniqueStoreName("RegUndoFail");
    const std::wstring name = W(custom);
    TempDir dir;
    MemoryChangeJournal journal(dir.WidePath());
    // The journal's append fails with ERROR_DISK_FULL; the action returns that code and the store
    // stays empty, so no certificate is left without its undo record.
    journal.failAppend = ERROR_DISK_FULL;
    EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL),
              Register(Src("rsa2048-b.der") + " StoreName=\"" + custom + "\""));
    {
        Store store(name.c_str(), CERT_SYSTEM_STORE_CURRENT_USER);
        EXPECT_EQ(0, store.Total());
    }
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG,
                  name.c_str());
}

}  // namespace

#pragma once
// Pieces shared by the tests of <RegCertFile> and <UnRegCert>: the test
// certificates, a script holding the elements under test, and looks into
// the real system stores.
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "ActionFixture.h"
#include "TestSupport.h"

namespace certtest {

inline std::string CertPath(const std::string& file) { return SourcePath("tests/platform/data/" + file); }

inline std::string CertBytes(const std::string& file) {
    std::string bytes;
    ReadFileBytes(CertPath(file), bytes);
    return bytes;
}

inline std::wstring W(const std::string& utf8) {
    std::u16string u = U16(utf8);
    return std::wstring(u.begin(), u.end());
}

// A store opened the way the test wants to look at it.
class Store {
public:
    Store(const wchar_t* name, DWORD location)
        : store_(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, name)) {}
    ~Store() {
        if (!store_) return;
        Commit();
        CertCloseStore(store_, 0);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    HCERTSTORE Get() const { return store_; }

    // Copies of the certificate `file` in the store.
    int Count(const std::string& file) const {
        std::string der = CertBytes(file);
        int n = 0;
        PCCERT_CONTEXT c = nullptr;
        while ((c = CertEnumCertificatesInStore(store_, c)) != nullptr) {
            if (c->cbCertEncoded == der.size() && memcmp(c->pbCertEncoded, der.data(), der.size()) == 0) ++n;
        }
        return n;
    }
    int Total() const {
        int n = 0;
        PCCERT_CONTEXT c = nullptr;
        while ((c = CertEnumCertificatesInStore(store_, c)) != nullptr) ++n;
        return n;
    }
    void Remove(const std::string& file) {
        std::string der = CertBytes(file);
        PCCERT_CONTEXT c = nullptr;
        while ((c = CertEnumCertificatesInStore(store_, c)) != nullptr) {
            if (c->cbCertEncoded == der.size() && memcmp(c->pbCertEncoded, der.data(), der.size()) == 0) {
                CertDeleteCertificateFromStore(c);
                c = nullptr;
            }
        }
    }
    // The certificate `file` in the store, or null; freed by the caller.
    PCCERT_CONTEXT Find(const std::string& file) const {
        std::string der = CertBytes(file);
        PCCERT_CONTEXT c = nullptr;
        while ((c = CertEnumCertificatesInStore(store_, c)) != nullptr) {
            if (c->cbCertEncoded == der.size() && memcmp(c->pbCertEncoded, der.data(), der.size()) == 0)
                return CertDuplicateCertificateContext(c);
        }
        return nullptr;
    }
    // What the tests compare of a certificate of the store: how often it is
    // there, its friendly name and its key-provider record ("-" for none).
    std::string Properties(const std::string& file) const {
        std::string text = std::to_string(Count(file));
        PCCERT_CONTEXT c = Find(file);
        if (!c) return text;
        DWORD size = 0;
        if (CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size)) {
            std::wstring name(size / sizeof(wchar_t), L'\0');
            CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, &name[0], &size);
            text += " name=" + U8(std::u16string(name.c_str(), name.c_str() + wcslen(name.c_str())));
        }
        size = 0;
        if (CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
            std::vector<uint64_t> buffer(size / 8 + 1);
            CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size);
            const CRYPT_KEY_PROV_INFO* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
            auto narrow = [](const wchar_t* w) {
                return w ? U8(std::u16string(w, w + wcslen(w))) : std::string("-");
            };
            text += " provider=" + narrow(info->pwszProvName) + " container=" + narrow(info->pwszContainerName) +
                    " spec=" + std::to_string(info->dwKeySpec) + " type=" + std::to_string(info->dwProvType);
        }
        CertFreeCertificateContext(c);
        return text;
    }
    void RemoveAll() {
        PCCERT_CONTEXT c;
        while ((c = CertEnumCertificatesInStore(store_, nullptr)) != nullptr) CertDeleteCertificateFromStore(c);
    }
    // Wine keeps changes in memory until a commit, and may never commit on
    // close: the test's own changes are committed when its handle goes.
    void Commit() { CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr); }

private:
    HCERTSTORE store_;
};

// Descriptions of the two kinds, then the list.
inline std::string ScriptBody(const std::string& elements) {
    return InstallListBody("<RegCertFile><en_us>Register $[src] in $[store]</en_us></RegCertFile>"
                           "<UnRegCert><en_us>Remove $[src] keys from $[store] ($[dest])</en_us></UnRegCert>",
                           elements);
}

// One element of a script, with the action of its kind.
template <typename Action>
struct OneAction {
    explicit OneAction(const std::string& element) : script(ScriptBody(element)) {
        if (script.loaded == RESULT_OK && script.list && script.list->ChildAt(0)) {
            action.reset(new Action(script.list->ChildAt(0)));
        }
    }
    ResultCode Execute() { return action ? action->Execute(context) : ERR_FAILED; }
    std::string Describe(ResultCode* rc = nullptr) {
        EncodedString out;
        ResultCode r = action ? action->Describe(script.descriptions.get(), context, out) : ERR_FAILED;
        if (rc) *rc = r;
        return Utf8(out);
    }

    LoadedScript script;
    SetupContext context;
    std::unique_ptr<Action> action;
};

// A store name of this test run's own, so that runs do not meet.
inline std::string UniqueStoreName(const char* what) {
    return std::string("ZsTest") + what + std::to_string(GetCurrentProcessId());
}

}  // namespace certtest

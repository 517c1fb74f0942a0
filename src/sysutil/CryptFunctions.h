#pragma once
// The functions of the system's crypt32.dll that the certificate-store code
// uses, loaded on first use from the system directory only (see
// platform/SystemLibrary.h): the installer and the rollback share one table.
#include <windows.h>
#include <wincrypt.h>

struct CryptFunctions {
    decltype(&CertOpenStore) openStore;
    decltype(&CertCloseStore) closeStore;
    decltype(&CertControlStore) controlStore;
    decltype(&CertCreateCertificateContext) createContext;
    decltype(&CertFreeCertificateContext) freeContext;
    decltype(&CertAddCertificateContextToStore) addToStore;
    decltype(&CertEnumCertificatesInStore) enumInStore;
    decltype(&CertDeleteCertificateFromStore) deleteFromStore;
    decltype(&CertGetCertificateContextProperty) getProperty;
    decltype(&CertFindCertificateInStore) findInStore;
    decltype(&CertSerializeCertificateStoreElement) serialize;
    decltype(&CertAddSerializedElementToStore) addSerialized;

    // True when every function was found.
    bool Present() const {
        return openStore && closeStore && controlStore && createContext && freeContext && addToStore &&
               enumInStore && deleteFromStore && getProperty && findInStore && serialize && addSerialized;
    }
};

// The table, filled on the first call (a function that is missing is null).
const CryptFunctions& Crypt();

// Windows writes a system store's changes through at once; a store that
// keeps them in memory until a commit (Wine's does, and it may not commit
// when closed) is committed here, so that the change lasts. The commit's own
// answer changes nothing: the change itself has succeeded.
void CommitCertStore(HCERTSTORE store);

// One certificate context, freed when the owner goes.
class CertContext {
public:
    explicit CertContext(PCCERT_CONTEXT context = nullptr) : context_(context) {}
    ~CertContext() {
        if (context_) Crypt().freeContext(context_);
    }
    CertContext(const CertContext&) = delete;
    CertContext& operator=(const CertContext&) = delete;
    PCCERT_CONTEXT Get() const { return context_; }

private:
    PCCERT_CONTEXT context_;
};

// An open store, closed with the force flag so that contexts still held
// elsewhere do not keep it open.
class CertStoreHandle {
public:
    explicit CertStoreHandle(HCERTSTORE store = nullptr) : store_(store) {}
    ~CertStoreHandle() {
        if (store_) Crypt().closeStore(store_, CERT_CLOSE_STORE_FORCE_FLAG);
    }
    CertStoreHandle(const CertStoreHandle&) = delete;
    CertStoreHandle& operator=(const CertStoreHandle&) = delete;
    HCERTSTORE Get() const { return store_; }
    // The address of the empty slot, for an opening function's output.
    void** Receive() { return &store_; }

private:
    HCERTSTORE store_;
};

// The crypt32 function table.
#include "sysutil/CryptFunctions.h"

#include "platform/SystemLibrary.h"

// Each entry is looked up by its own name in crypt32.dll through SystemFunction; a function that
// is not found stays null, which Present reports.
#define ZS_CRYPT_FUNCTION(name) SystemFunction<decltype(&name)>(L"crypt32.dll", #name)

const CryptFunctions& Crypt() {
    // A function-local static is filled on the first call only, and the language runs that fill
    // once even when threads call at the same time.
    static const CryptFunctions functions = {
        ZS_CRYPT_FUNCTION(CertOpenStore),
        ZS_CRYPT_FUNCTION(CertCloseStore),
        ZS_CRYPT_FUNCTION(CertControlStore),
        ZS_CRYPT_FUNCTION(CertCreateCertificateContext),
        ZS_CRYPT_FUNCTION(CertFreeCertificateContext),
        ZS_CRYPT_FUNCTION(CertAddCertificateContextToStore),
        ZS_CRYPT_FUNCTION(CertEnumCertificatesInStore),
        ZS_CRYPT_FUNCTION(CertDeleteCertificateFromStore),
        ZS_CRYPT_FUNCTION(CertGetCertificateContextProperty),
        ZS_CRYPT_FUNCTION(CertFindCertificateInStore),
        ZS_CRYPT_FUNCTION(CertSerializeCertificateStoreElement),
        ZS_CRYPT_FUNCTION(CertAddSerializedElementToStore),
    };
    return functions;
}

#undef ZS_CRYPT_FUNCTION

// Flags are 0 and no argument is passed; whatever the commit returns is ignored.
void CommitCertStore(HCERTSTORE store) { Crypt().controlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr); }

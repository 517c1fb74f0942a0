// The system certificate stores through crypt32.
#include <windows.h>
#include <shlwapi.h>
#include <wincrypt.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/CertificateKeyType.h"
#include "sysutil/CertStore.h"
#include "sysutil/CertificateUndo.h"
#include "sysutil/CryptFunctions.h"
#include "sysutil/Handles.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Win32 as wchar_t");

namespace {

const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// An open system store (OpenSystemCertStore).
class CertStore {
public:
    CertStore() = default;
    CertStore(const CertStore&) = delete;
    CertStore& operator=(const CertStore&) = delete;
    ResultCode Open(const char16_t* storeName, bool perUser) {
        return OpenSystemCertStore(storeName, handle_.Receive(), perUser);
    }
    HCERTSTORE Get() const { return handle_.Get(); }

private:
    CertStoreHandle handle_;
};

bool SameName(const wchar_t* actual, const char16_t* wanted) {
    return !wanted || (actual && _wcsicmp(actual, W(wanted)) == 0);
}

// Whether the certificate's key, as its key-provider record and its own
// bytes tell, matches the filters. A certificate without a readable record
// does not match.
bool Matches(PCCERT_CONTEXT cert, uint32_t algorithms, uint32_t usages, const char16_t* provider,
             const char16_t* container, bool& outOfMemory) {
    DWORD size = 0;
    if (!Crypt().getProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) || size == 0) {
        return false;
    }
    // The record holds pointers into itself: a zeroed buffer of 8-byte units.
    size_t units = (static_cast<size_t>(size) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    uint64_t* record = new (std::nothrow) uint64_t[units]();
    if (!record) {
        outOfMemory = true;
        return false;
    }
    std::unique_ptr<uint64_t[]> owner(record);
    if (!Crypt().getProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, record, &size)) return false;
    const CRYPT_KEY_PROV_INFO* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(record);

    if (!SameName(info->pwszProvName, provider)) return false;
    if (!SameName(info->pwszContainerName, container)) return false;
    if (info->dwKeySpec == AT_KEYEXCHANGE && !(usages & CERT_FILTER_KEYEXCHANGE)) return false;
    if (info->dwKeySpec == AT_SIGNATURE && !(usages & CERT_FILTER_SIGNATURE)) return false;

    // A key whose algorithm cannot be read counts as RSA.
    certkey::CertKeyType type = certkey::CERT_KEY_RSA;
    if (certkey::GetCertificateKeyType(cert->pbCertEncoded, cert->cbCertEncoded, &type) != RESULT_OK) {
        type = certkey::CERT_KEY_RSA;
    }
    if (type == certkey::CERT_KEY_RSA && !(algorithms & CERT_FILTER_RSA)) return false;
    if (type == certkey::CERT_KEY_SM2 && !(algorithms & CERT_FILTER_SM2)) return false;
    return true;
}

bool IsIn(const std::vector<std::vector<BYTE>>& list, PCCERT_CONTEXT cert) {
    for (const std::vector<BYTE>& bytes : list) {
        if (bytes.size() == cert->cbCertEncoded &&
            std::memcmp(bytes.data(), cert->pbCertEncoded, bytes.size()) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

ResultCode OpenSystemCertStore(const char16_t* storeName, void** store, bool perUser) {
    if (!store) return ERR_INVALID_PARAMETER;
    if (!Crypt().Present()) return ERROR_PROC_NOT_FOUND;
    CertStoreChoice choice = ChooseCertStore(storeName, perUser);
    *store = Crypt().openStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, choice.location, W(choice.name.c_str()));
    return *store ? RESULT_OK : GetLastError();
}

ResultCode ImportCertificateFile(const char16_t* path, const char16_t* storeName, bool perUser) {
    if (!path || !path[0]) return ERR_INVALID_PARAMETER;
    if (!PathFileExistsW(W(path))) return ERROR_FILE_NOT_FOUND;
    UniqueHandle file(CreateFileW(W(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file) return GetLastError();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0) return ERR_BAD_DATA;
    // One read of the whole file: more than a DWORD can count is no
    // certificate and no buffer this process could hold.
    if (size.QuadPart >= static_cast<LONGLONG>(MAXDWORD)) return ERR_OUT_OF_MEMORY;
    DWORD wanted = static_cast<DWORD>(size.QuadPart);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(wanted) + 1]());
    if (!bytes) return ERR_OUT_OF_MEMORY;
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.get(), wanted, &read, nullptr)) return GetLastError();
    return ImportCertificate(bytes.get(), read, storeName, perUser);
}

ResultCode ImportCertificate(const uint8_t* bytes, uint32_t count, const char16_t* storeName, bool perUser) {
    if (!bytes || count == 0) return ERR_INVALID_PARAMETER;
    CertStore store;
    ResultCode rc = store.Open(storeName, perUser);
    if (rc != RESULT_OK) return rc;
    CertContext cert(Crypt().createContext(X509_ASN_ENCODING, bytes, count));
    if (!cert.Get()) return GetLastError();
    rc = SaveCertificateBeforeAdd(store.Get(), ChooseCertStore(storeName, perUser), cert.Get());
    if (rc != RESULT_OK) return rc;
    if (!Crypt().addToStore(store.Get(), cert.Get(), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        return GetLastError();
    }
    CommitCertStore(store.Get());
    return RESULT_OK;
}

ResultCode RemoveCertificates(uint32_t algorithms, uint32_t usages, const char16_t* provider,
                              const char16_t* container, const char16_t* storeName, bool perUser) {
    CertStore store;
    ResultCode rc = store.Open(storeName, perUser);
    if (rc != RESULT_OK) return rc;

    // After each deletion the walk starts again from the first certificate.
    // A certificate whose deletion failed would be found again on every
    // pass; its bytes are kept so that later passes go past it, and the walk
    // ends.
    const CertStoreChoice choice = ChooseCertStore(storeName, perUser);
    std::vector<std::vector<BYTE>> undeletable;
    bool outOfMemory = false;
    bool deleted = false;
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = Crypt().enumInStore(store.Get(), cert)) != nullptr) {
        if (!Matches(cert, algorithms, usages, provider, container, outOfMemory)) {
            if (outOfMemory) {
                Crypt().freeContext(cert);
                if (deleted) CommitCertStore(store.Get());
                return ERR_OUT_OF_MEMORY;
            }
            continue;
        }
        if (IsIn(undeletable, cert)) continue;
        rc = SaveCertificateBeforeDelete(choice, cert);
        if (rc != RESULT_OK) {
            // What was deleted before stays deleted (its records are
            // written); this one and the rest stay.
            Crypt().freeContext(cert);
            if (deleted) CommitCertStore(store.Get());
            return rc;
        }
        std::vector<BYTE> bytes(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
        // Deleting releases the enumeration's context, whatever the result.
        if (Crypt().deleteFromStore(cert)) {
            deleted = true;
        } else {
            undeletable.push_back(std::move(bytes));
        }
        cert = nullptr;
    }
    if (deleted) CommitCertStore(store.Get());
    return RESULT_OK;
}

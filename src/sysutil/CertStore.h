#pragma once
// Adding certificates to and removing them from the system certificate
// stores. Store names are UTF-16; a failing system call's GetLastError is
// passed on unchanged.
#include <cstdint>
#include <string>

#include "ResultCode.h"

// Store locations, as the system's store provider takes them.
constexpr uint32_t CERT_STORE_LOCATION_CURRENT_USER = 0x10000;
constexpr uint32_t CERT_STORE_LOCATION_LOCAL_MACHINE = 0x20000;

struct CertStoreChoice {
    std::u16string name;  // the name the store is opened by
    uint32_t location;    // CERT_STORE_LOCATION_*
};

// Which store a script's store name means, compared ignoring case: none,
// empty or "MY" is the current user's "MY"; "ROOT", "TRUST" and "CA" are the
// local machine's stores of those names; any other name is the current
// user's store of that name, unchanged. For a per-user installation
// (`perUser`) every name is the current user's store: its user may not
// change the machine's, and the install is theirs alone.
CertStoreChoice ChooseCertStore(const char16_t* storeName, bool perUser = false);

// Filter bits of RemoveCertificates.
constexpr uint32_t CERT_FILTER_RSA = 1;          // key algorithm RSA
constexpr uint32_t CERT_FILTER_SM2 = 2;          // key algorithm SM2
constexpr uint32_t CERT_FILTER_KEYEXCHANGE = 1;  // key usage AT_KEYEXCHANGE
constexpr uint32_t CERT_FILTER_SIGNATURE = 2;    // key usage AT_SIGNATURE

#ifdef _WIN32
// Opens the chosen system store (ChooseCertStore) with the system-store
// provider; a store of another name is created in the current user's
// location when it does not exist. `*store` receives the HCERTSTORE, to be
// closed with CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG). 0, or
// GetLastError.
ResultCode OpenSystemCertStore(const char16_t* storeName, void** store, bool perUser = false);

// Adds the DER certificate in the file at `path` to the store (see
// ImportCertificate). ERR_INVALID_PARAMETER for no path, 2 when the file
// does not exist, ERR_BAD_DATA for an empty file, ERR_OUT_OF_MEMORY, or
// GetLastError when the file cannot be opened (it is opened without
// sharing) or read. `perUser` chooses the store as ChooseCertStore does.
ResultCode ImportCertificateFile(const char16_t* path, const char16_t* storeName, bool perUser = false);

// Decodes `bytes` as one DER-encoded X.509 certificate and adds it to the
// store, replacing an equal one already there. While a run's journal is
// active, what undoes the addition is saved first (SaveCertificateBeforeAdd
// in sysutil/CertificateUndo.h). ERR_INVALID_PARAMETER for no bytes;
// GetLastError when the store cannot be opened, the bytes are no DER
// certificate (a PEM file, for one) or the certificate cannot be added; the
// saver's failure, with nothing added.
ResultCode ImportCertificate(const uint8_t* bytes, uint32_t count, const char16_t* storeName, bool perUser = false);

// Deletes every certificate of the store that has a key-provider property
// matching the filters: its provider and container names equal `provider`
// and `container` ignoring case (each test left out when null); its
// dwKeySpec AT_KEYEXCHANGE or AT_SIGNATURE has its bit in `usages` (any
// other dwKeySpec passes); its key algorithm (RSA when it cannot be
// read from the certificate) has its bit in `algorithms`. While a run's
// journal is active, each certificate is saved with its properties before it
// is deleted (SaveCertificateBeforeDelete). 0 whether or not anything
// matched or could be deleted; GetLastError when the store cannot be opened;
// ERR_OUT_OF_MEMORY; the saver's failure, which stops the walk: the
// certificates deleted before it stay deleted, the rest stay in the store.
ResultCode RemoveCertificates(uint32_t algorithms, uint32_t usages, const char16_t* provider,
                              const char16_t* container, const char16_t* storeName, bool perUser = false);
#endif

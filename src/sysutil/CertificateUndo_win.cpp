// Saving and putting back certificates of the system stores.
#include "sysutil/CertificateUndo.h"

#include <vector>

#include "sysutil/ChangeJournal.h"
#include "sysutil/CryptFunctions.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Win32 as wchar_t");
static_assert(CERT_STORE_LOCATION_CURRENT_USER == CERT_SYSTEM_STORE_CURRENT_USER, "store locations");
static_assert(CERT_STORE_LOCATION_LOCAL_MACHINE == CERT_SYSTEM_STORE_LOCAL_MACHINE, "store locations");

namespace {

constexpr DWORD kSha1Bytes = 20;

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

ResultCode LastErrorOr(ResultCode fallback) {
    const DWORD error = GetLastError();
    return error != 0 ? error : fallback;
}

ResultCode Sha1Of(PCCERT_CONTEXT cert, std::vector<uint8_t>& hash) {
    hash.assign(kSha1Bytes, 0);
    DWORD size = kSha1Bytes;
    if (!Crypt().getProperty(cert, CERT_SHA1_HASH_PROP_ID, hash.data(), &size) || size != kSha1Bytes) {
        return LastErrorOr(ERR_BAD_DATA);
    }
    return RESULT_OK;
}

// The certificate with its properties, as the store's serialised element.
ResultCode Serialise(PCCERT_CONTEXT cert, std::vector<uint8_t>& bytes) {
    DWORD size = 0;
    if (!Crypt().serialize(cert, 0, nullptr, &size) || size == 0) return LastErrorOr(ERR_BAD_DATA);
    bytes.assign(size, 0);
    if (!Crypt().serialize(cert, 0, bytes.data(), &size)) return LastErrorOr(ERR_BAD_DATA);
    bytes.resize(size);
    return RESULT_OK;
}

// "cert:" location ":" store name in upper case ":" hash in hex: one item
// of the run, whichever operation touches it first.
std::u16string TouchKey(const CertStoreChoice& choice, const std::vector<uint8_t>& hash) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string key = u"cert:";
    key += choice.location == CERT_STORE_LOCATION_LOCAL_MACHINE ? u"machine:" : u"user:";
    for (char16_t c : choice.name) key.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
    key.push_back(u':');
    for (uint8_t b : hash) {
        key.push_back(kHex[b >> 4]);
        key.push_back(kHex[b & 15]);
    }
    return key;
}

// The journal that saves `cert` before this change, with the certificate's
// hash in `hash`. Null when nothing is saved: no run is journaled or the
// run saved this certificate in this store before (`rc` RESULT_OK), or its
// hash could not be had (`rc` says why).
ChangeJournal* JournalForFirstTouch(const CertStoreChoice& choice, PCCERT_CONTEXT cert, std::vector<uint8_t>& hash,
                                    ResultCode& rc) {
    rc = RESULT_OK;
    ChangeJournal* journal = ActiveChangeJournal();
    if (!journal) return nullptr;
    rc = Sha1Of(cert, hash);
    if (rc != RESULT_OK) return nullptr;
    return journal->FirstTouch(TouchKey(choice, hash)) ? journal : nullptr;
}

UndoRecord StoreRecord(UndoKind kind, uint16_t change, const CertStoreChoice& choice) {
    UndoRecord record;
    record.kind = kind;
    record.change = change;
    record.numbers.push_back(choice.location);
    record.texts.push_back(choice.name);
    return record;
}

PCCERT_CONTEXT FindByHash(HCERTSTORE store, const std::vector<uint8_t>& hash) {
    CRYPT_HASH_BLOB blob;
    blob.cbData = static_cast<DWORD>(hash.size());
    blob.pbData = const_cast<BYTE*>(hash.data());
    return Crypt().findInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob,
                               nullptr);
}

// The store of a record, opened as the installer opened it; `existing`
// opens only a store that is there.
ResultCode OpenRecordStore(const UndoRecord& record, bool existing, CertStoreHandle& store) {
    const uint64_t location = record.Number(0);
    if (location != CERT_STORE_LOCATION_CURRENT_USER && location != CERT_STORE_LOCATION_LOCAL_MACHINE) {
        return ERR_BAD_DATA;
    }
    if (record.Text(0).empty()) return ERR_BAD_DATA;
    if (!Crypt().Present()) return ERROR_PROC_NOT_FOUND;
    DWORD flags = static_cast<DWORD>(location);
    if (existing) flags |= CERT_STORE_OPEN_EXISTING_FLAG;
    *store.Receive() = Crypt().openStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, flags, W(record.Text(0)));
    return store.Get() ? RESULT_OK : LastErrorOr(ERR_FAILED);
}

// Deletes every certificate of SHA-1 hash `hash` from the store of
// `where` (opened only when it is there: a store that is not there holds
// none); with `saveAs`, each is saved through the journal first. 0 when
// none is left; otherwise the first failure.
ResultCode DeleteByHash(const UndoRecord& where, const std::vector<uint8_t>& hash, const CertStoreChoice* saveAs) {
    if (hash.size() != kSha1Bytes) return ERR_BAD_DATA;
    CertStoreHandle store;
    ResultCode rc = OpenRecordStore(where, true, store);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return RESULT_OK;
    if (rc != RESULT_OK) return rc;
    bool deleted = false;
    PCCERT_CONTEXT cert;
    while ((cert = FindByHash(store.Get(), hash)) != nullptr) {
        if (saveAs) {
            rc = SaveCertificateBeforeDelete(*saveAs, cert);
            if (rc != RESULT_OK) {
                Crypt().freeContext(cert);
                break;
            }
        }
        // Deleting releases the context, whatever the result.
        if (!Crypt().deleteFromStore(cert)) {
            rc = LastErrorOr(ERR_FAILED);
            break;
        }
        deleted = true;
    }
    if (deleted) CommitCertStore(store.Get());
    return rc;
}

// The certificate the run added deleted again; none there is no failure.
ResultCode UndoAdded(const UndoRecord& record) { return DeleteByHash(record, record.data, nullptr); }

// The saved certificate back with its properties, over whatever copy the
// run left in the store.
ResultCode UndoSaved(const UndoRecord& record) {
    if (record.data.empty()) return ERR_BAD_DATA;
    CertStoreHandle store;
    ResultCode rc = OpenRecordStore(record, false, store);
    if (rc != RESULT_OK) return rc;
    if (!Crypt().addSerialized(store.Get(), record.data.data(), static_cast<DWORD>(record.data.size()),
                               CERT_STORE_ADD_REPLACE_EXISTING, 0, CERT_STORE_CERTIFICATE_CONTEXT_FLAG, nullptr,
                               nullptr)) {
        return LastErrorOr(ERR_BAD_DATA);
    }
    CommitCertStore(store.Get());
    return RESULT_OK;
}

}  // namespace

ResultCode SaveCertificateBeforeAdd(HCERTSTORE store, const CertStoreChoice& choice, PCCERT_CONTEXT cert) {
    std::vector<uint8_t> hash;
    ResultCode rc = RESULT_OK;
    ChangeJournal* journal = JournalForFirstTouch(choice, cert, hash, rc);
    if (!journal) return rc;

    CertContext present(FindByHash(store, hash));
    if (!present.Get()) {
        UndoRecord record = StoreRecord(UNDO_CERTIFICATE_ADDED, UNDO_CHANGE_WRITE, choice);
        record.data = hash;
        return journal->Append(record);
    }
    UndoRecord record = StoreRecord(UNDO_CERTIFICATE_SAVED, UNDO_CHANGE_WRITE, choice);
    rc = Serialise(present.Get(), record.data);
    if (rc != RESULT_OK) return rc;
    return journal->Append(record);
}

ResultCode SaveCertificateBeforeDelete(const CertStoreChoice& choice, PCCERT_CONTEXT cert) {
    std::vector<uint8_t> hash;
    ResultCode rc = RESULT_OK;
    ChangeJournal* journal = JournalForFirstTouch(choice, cert, hash, rc);
    if (!journal) return rc;
    UndoRecord record = StoreRecord(UNDO_CERTIFICATE_SAVED, UNDO_CHANGE_REMOVE, choice);
    rc = Serialise(cert, record.data);
    if (rc != RESULT_OK) return rc;
    return journal->Append(record);
}

ResultCode UndoCertificateChange(const UndoRecord& record) {
    switch (record.kind) {
        case UNDO_CERTIFICATE_ADDED:
            return UndoAdded(record);
        case UNDO_CERTIFICATE_SAVED:
            return UndoSaved(record);
        default:
            return ERR_BAD_DATA;
    }
}

ResultCode RemoveCertificateByHash(uint32_t location, const std::u16string& storeName,
                                   const std::vector<uint8_t>& sha1) {
    CertStoreChoice choice;
    choice.name = storeName;
    choice.location = location;
    // The store opened as a record of the certificate would open it.
    return DeleteByHash(StoreRecord(UNDO_CERTIFICATE_ADDED, UNDO_CHANGE_REMOVE, choice), sha1, &choice);
}

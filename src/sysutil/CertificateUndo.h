#pragma once
// What undoes a change of a system certificate store, saved through the
// active journal (sysutil/ChangeJournal.h) before the change is made, and
// the undo itself (UndoCertificateChange).
//
// Each saver does nothing and answers 0 when no journal is active or when
// the same certificate of the same store was saved before in this run (the
// state from before the run is saved once). Otherwise it answers 0 once the
// record is written, or the failure (the journal's, or GetLastError of the
// call that could not read the certificate): the caller must then not make
// the change and answers that failure.
#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "sysutil/CertStore.h"

// Before `cert` (a context of its own, not yet in a store) is added to
// `store`, which was opened as `choice`: when the store holds a certificate
// of the same SHA-1 hash, that one is saved with its properties
// (UNDO_CERTIFICATE_SAVED, undone by putting it back); otherwise the hash
// (UNDO_CERTIFICATE_ADDED, undone by deleting the certificate again).
ResultCode SaveCertificateBeforeAdd(HCERTSTORE store, const CertStoreChoice& choice, PCCERT_CONTEXT cert);

// Before `cert`, a certificate of the store opened as `choice`, is deleted:
// it is saved with its properties (its friendly name, its key-provider
// record and the rest) as UNDO_CERTIFICATE_SAVED with the change
// UNDO_CHANGE_REMOVE.
ResultCode SaveCertificateBeforeDelete(const CertStoreChoice& choice, PCCERT_CONTEXT cert);

// Deletes the certificate whose SHA-1 hash is `sha1` from the system store
// `storeName` at `location` (CERT_STORE_LOCATION_*), as an upgrade or an
// uninstall removes one its install added: saved first through the active
// journal (SaveCertificateBeforeDelete), so that a rollback brings it back.
// 0 also when the store or the certificate is not there; ERR_BAD_DATA for a
// hash of another length or an unknown location; otherwise the failure of
// the save or of the deletion.
ResultCode RemoveCertificateByHash(uint32_t location, const std::u16string& storeName,
                                   const std::vector<uint8_t>& sha1);

#pragma once
// The install record on the machine: where it is kept, how it is built at
// the end of a run (the files measured), and what an upgrade, an uninstall
// and /VERIFY do with it.
//
// The record of a product lies in the registry under
// SOFTWARE\ZerpaneV2\InstallRecords\<ProductCode> (HKEY_LOCAL_MACHINE for a
// per-machine installation, HKEY_CURRENT_USER for a per-user one; always
// the 32-bit view): its encoding (appcore/InstallRecord.h) cut into REG_BINARY
// values "Record0", "Record1", ... of at most kInstallRecordPartBytes
// each, and a REG_DWORD "Parts" with their number. Writes go through the
// registry operations that save what undoes them, so a record written
// inside a run's transaction is rolled back with the run.
//
// Every removal below goes through the operations that save what undoes
// them too: inside the transaction, an upgrade's or an uninstall's
// clean-up is undone with the rest of the run.
#include <cstdint>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "appcore/InstallRecord.h"
#include "appcore/InstallScope.h"

constexpr uint32_t kInstallRecordPartBytes = 256u * 1024u;

// The key of the product's record below its root.
std::u16string InstallRecordKeyPath(const std::u16string& productCode);

// ERR_NOT_FOUND when the product has no record; ERR_BAD_DATA when the
// parts are missing, of the wrong type or do not decode (a damaged record
// is never half read); ERR_INVALID_PARAMETER for an empty product code;
// else the registry's error. `out` changes only on success.
ResultCode ReadInstallRecord(const std::u16string& productCode, InstallScope scope, InstallRecord& out);

// Writes the record's parts and their count, then deletes the parts of a
// longer record written before. ERR_INVALID_PARAMETER for an empty product
// code or a record of more than 1024 parts (256 MiB); else the first failing registry operation's error.
ResultCode WriteInstallRecord(const std::u16string& productCode, InstallScope scope, const InstallRecord& record);

// Deletes the product's record; 0 also when there was none.
ResultCode DeleteInstallRecord(const std::u16string& productCode, InstallScope scope);

// Size and SHA-256 of the file at `path`, read once in pieces. ERROR_FILE_NOT_FOUND
// or ERROR_PATH_NOT_FOUND when it does not exist; else the system's error.
ResultCode MeasureInstalledFile(const std::u16string& path, InstallRecordFile& file);

// The measuring probe of the machine: the files hashed side by side on the
// machine's processors.
class MachineRecordProbe : public InstallRecordProbe {
public:
    ResultCode MeasureFiles(const std::vector<std::u16string>& sources, std::vector<InstallRecordFile>& files,
                            std::vector<bool>& present) override;
    bool DirectoryExists(const std::u16string& path) override;
    void DirectoriesBelow(const std::u16string& path, std::vector<std::u16string>& out) override;
};

// BuildInstallRecord with the machine probe: the record at the end of a run
// from the run's journal and the product's previous record (null: none).
ResultCode BuildInstallRecordOfRun(const std::vector<UndoRecord>& runRecords, const InstallRecord* previous,
                                   const FileVersion& version, const std::u16string& installDir,
                                   InstallRecord& out);

// An upgrade's clean-up (PlanDroppedItems of the two records): a dropped
// file still as it was installed (size and SHA-256) is deleted; one changed
// since is kept and logged; dropped registry values deleted; dropped keys
// deleted when empty (deepest first); dropped tasks deleted; dropped
// certificates removed (RemoveCertificateByHash, saved first);
// dropped directories deleted when empty (deepest first). Items already
// gone are no failure. The first failing removal ends the clean-up and is
// the result. Every decision is a line of the log, and of `decisions` when
// given.
ResultCode RemoveDroppedItems(const InstallRecord& previous, const InstallRecord& current,
                              std::vector<std::u16string>* decisions = nullptr);

// An uninstall's completion after the script's own list: every recorded
// file still there, the registry values, the created keys with their
// trees, the certificates, the tasks, and then
// the recorded directories that are empty (deepest first: a directory
// holding a user's file stays, with the file). Nothing unrecorded is
// touched. The first failing removal ends it and is the result. Decisions
// are logged and given as for RemoveDroppedItems.
ResultCode RemoveRecordedItems(const InstallRecord& record, std::vector<std::u16string>* decisions = nullptr);

// Compares the machine with the record without changing anything; each
// difference is one text in `differences`: "Missing: <path>", "Changed:
// <path>" (size or SHA-256), "Missing directory: <path>", "Missing registry
// value: <root>\<key>\<name>". Returns their number.
uint32_t VerifyInstallRecord(const InstallRecord& record, std::vector<std::u16string>& differences);

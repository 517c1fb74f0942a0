#pragma once
// InstallRecord: what a product's installations put on the machine and
// still own there: the files with their size and SHA-256 as installed, the
// directories and registry keys they created, the registry values they
// wrote, the certificates they added and the scheduled tasks they made.
// An upgrade removes what the new version no longer installs (and only
// what is still as it was installed), a repair and /VERIFY compare the
// machine with it, an uninstall completes its list with it.
//
// The record of a run is built from the run's journal (what the run wrote
// and did not remove again) joined with the previous record. This file
// holds the pure part: the record, its checked encoding, the build and the
// plan of an upgrade's clean-up. What touches the machine (measuring a
// file, asking whether a directory exists) comes through InstallRecordProbe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "sysutil/FileVersion.h"
#include "sysutil/UndoRecord.h"

constexpr size_t kInstallRecordHashSize = 32;  // SHA-256

struct InstallRecordFile {
    std::u16string path;
    uint64_t size = 0;
    uint8_t sha256[kInstallRecordHashSize] = {};
};

struct InstallRecordValue {
    UndoRegistryRoot root = UNDO_ROOT_LOCAL_MACHINE;
    uint32_t view = 0;  // 1: 64-bit, 0: 32-bit
    std::u16string subKey;
    std::u16string valueName;
};

struct InstallRecordKey {
    UndoRegistryRoot root = UNDO_ROOT_LOCAL_MACHINE;
    uint32_t view = 0;
    std::u16string subKey;
};

struct InstallRecordCertificate {
    uint32_t location = 0;  // the store location flags
    std::u16string storeName;
    std::vector<uint8_t> sha1;  // the certificate's SHA-1 hash
};

struct InstallRecord {
    FileVersion version;
    std::u16string installDir;
    std::vector<InstallRecordFile> files;
    std::vector<std::u16string> directories;  // created by the installs
    std::vector<InstallRecordValue> registryValues;
    std::vector<InstallRecordKey> registryKeys;  // created by the installs
    std::vector<InstallRecordCertificate> certificates;
    std::vector<std::u16string> tasks;
};

// The format the encoding writes; a record of another format is refused.
constexpr uint32_t kInstallRecordFormat = 1;

// Appends the record's encoding to `out`: a mark, the format, the body's
// length and CRC-32, then the body (little-endian, counted texts).
void EncodeInstallRecord(const InstallRecord& record, std::vector<uint8_t>& out);

// Reads a whole encoding. ERR_BAD_DATA, with `record` untouched, for
// anything but one intact record of this format: a wrong mark, format,
// length or check value, counts beyond the bytes, a registry root or view
// that does not exist, bytes left over.
ResultCode DecodeInstallRecord(const uint8_t* bytes, size_t size, InstallRecord& record);

// Paths, registry keys, value and task names are compared as Windows does:
// ignoring case. The fold used for it (upper case of the letters of the
// Latin, Greek and Cyrillic alphabets; '/' as '\'; no trailing '\').
std::u16string FoldRecordName(const std::u16string& name);

// What the record builder needs from the machine at the end of a run.
class InstallRecordProbe {
public:
    virtual ~InstallRecordProbe() = default;
    // Measures `files[i]` (size and SHA-256) from the file at `sources[i]`
    // (where the bytes lie now: a file the system moves into place at the
    // next restart is read at its waiting name). `present[i]` becomes
    // false for a file that does not exist. A file that exists but cannot
    // be read is the failure (its system error).
    virtual ResultCode MeasureFiles(const std::vector<std::u16string>& sources,
                                    std::vector<InstallRecordFile>& files,
                                    std::vector<bool>& present) = 0;
    virtual bool DirectoryExists(const std::u16string& path) = 0;
    // Every directory below `path` at any depth (not `path` itself).
    virtual void DirectoriesBelow(const std::u16string& path, std::vector<std::u16string>& out) = 0;
};

// The record after a run, from the run's journal records (in the order
// they were written) and the record before it (null: none):
//  - files: each file the run wrote and did not remove again, measured
//    as it is now; one that is gone is left out. Files of `previous` that
//    the run did not write are left out (the upgrade removes them, or they
//    were changed and belong to the user now).
//  - directories: those the run created that exist, with every directory
//    below them (all made during the run), and those of `previous` that
//    still exist, except those that hold files of `previous` the new
//    record drops and nothing of the new record (the upgrade empties
//    them, and removes them when nothing else is left in them).
//  - registry values: those the run wrote and did not delete again.
//  - registry keys: those the run created, the keys between them and the
//    values written below them, and those of `previous` that hold a value
//    or key of the new record.
//  - certificates: those the run added; those of `previous` in a store in
//    which the run replaced a certificate (the same one put in again).
//  - tasks: those the run created or replaced and did not delete again.
// The failure of MeasureFiles is the result (`out` is then untouched).
ResultCode BuildInstallRecord(const std::vector<UndoRecord>& runRecords, const InstallRecord* previous,
                              const FileVersion& version, const std::u16string& installDir,
                              InstallRecordProbe& probe, InstallRecord& out);

// What `previous` holds and `current` does not, by the same comparison
// (ignoring case): the items an upgrade from `previous` to `current`
// removes. Directories and keys come deepest first, in the order they are
// to be removed.
InstallRecord PlanDroppedItems(const InstallRecord& previous, const InstallRecord& current);

// Sorts paths with the deepest first (more separators first; equal depth
// by their fold), the order in which directories or keys are removed.
void SortDeepestFirst(std::vector<std::u16string>& paths);

// "HKEY_LOCAL_MACHINE" and so on; "HKEY_?" for a root that does not exist.
std::u16string UndoRegistryRootName(UndoRegistryRoot root);

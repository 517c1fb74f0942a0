// The install record: its encoding, its build from a run's journal and the
// plan of an upgrade's clean-up.
#include "appcore/InstallRecord.h"

#include <algorithm>
#include <map>
#include <set>

#include "package/PackageInfo.h"
#include "sysutil/ByteCoding.h"
#include "text/NumberText.h"

namespace {

// "ZIRC": the first four bytes of every encoding.
constexpr uint8_t kMark[4] = {'Z', 'I', 'R', 'C'};
// An encoding larger than this is taken for damage, never allocated.
constexpr uint32_t kMaxBodyBytes = 256u * 1024u * 1024u;
// The longest certificate hash kept (SHA-1 is 20 bytes).
constexpr uint32_t kMaxCertificateHash = 64;

// Folds one UTF-16 unit for comparing names: '/' becomes '\' and the lower-case letters of the
// listed ranges become upper-case. Exactly one unit comes out for each unit, so a folded name
// keeps the length and the positions of the original.
char16_t FoldUnit(char16_t c) {
    if (c == u'/') return u'\\';
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    // Any other ASCII unit (digits, punctuation, upper-case letters) stays as it is.
    if (c < 0x80) return c;
    // In these ranges each lower-case unit lies 0x20 above its upper-case one. The two excluded
    // units, 0xF7 and 0x3C2, are not shifted; 0x3C2 is mapped on its own below.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return static_cast<char16_t>(c - 0x20);
    // These units have no upper-case partner at a fixed distance, so each is mapped one by one.
    if (c == 0xFF) return 0x178;
    if (c == 0x3C2) return 0x3A3;
    // Here the distance is 0x50; for example, 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    // Latin Extended-A and the Cyrillic pairs beyond the basic letters:
    // an upper-case letter followed by its lower-case one.
    const bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
                           (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) ||
                           (c >= 0x4D0 && c <= 0x52F);
    // Clearing the low bit takes an odd (lower-case) unit to the even unit before it and leaves an
    // even one alone: 0x101 and 0x100 both give 0x100.
    if (evenUpper) return static_cast<char16_t>(c & ~1u);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE);
    // In these ranges the pairs start on an odd unit, so only an even unit is lower-case, and it
    // folds to the unit one below: 0x13A gives 0x139.
    if (oddUpper && (c & 1u) == 0) return static_cast<char16_t>(c - 1);
    return c;
}

// Whether the folded `path` is `parent` or lies below it.
bool AtOrBelow(const std::u16string& path, const std::u16string& parent) {
    // Both arguments must already be folded, since the comparison is exact. The separator test
    // makes "C:\A\B" lie below "C:\A" while "C:\AB" does not.
    if (path.size() < parent.size() || path.compare(0, parent.size(), parent) != 0) return false;
    return path.size() == parent.size() || path[parent.size()] == u'\\';
}

bool StrictlyBelow(const std::u16string& path, const std::u16string& parent) {
    // The same test, except that the parent itself does not count.
    return path.size() > parent.size() && AtOrBelow(path, parent);
}

// Depth is the number of backslashes. For key identities the join characters are not counted, so
// only the sub-key's own levels count.
size_t Depth(const std::u16string& path) { return static_cast<size_t>(std::count(path.begin(), path.end(), u'\\')); }

// A separator no path or name holds.
constexpr char16_t kJoin = u'\x01';

// The folded place of a key: root and view, then the sub-key.
std::u16string KeyPlace(uint32_t root, uint32_t view) {
    // For example, root 2 and view 1 give "2", join, "1", join. Keys of different roots or views
    // therefore never lie at or below one another.
    return DecimalText16(root) + kJoin + DecimalText16(view) + kJoin;
}

std::u16string KeyIdentity(const InstallRecordKey& key) { return KeyPlace(key.root, key.view) + FoldRecordName(key.subKey); }

std::u16string ValueIdentity(const InstallRecordValue& value) {
    // The value name follows a join character, so a backslash inside a value name is not taken for
    // a sub-key level.
    return KeyPlace(value.root, value.view) + FoldRecordName(value.subKey) + kJoin + FoldRecordName(value.valueName);
}

std::u16string StoreIdentity(uint32_t location, const std::u16string& store) {
    return DecimalText16(location) + kJoin + FoldRecordName(store);
}

std::u16string CertificateIdentity(const InstallRecordCertificate& certificate) {
    std::u16string identity = StoreIdentity(certificate.location, certificate.storeName) + kJoin;
    // Each hash byte becomes one unit from 0x100 up, so no byte can turn into a zero, a join or a
    // backslash; for example, byte 0x5C gives 0x15C, not '\'.
    for (uint8_t byte : certificate.sha1) identity.push_back(static_cast<char16_t>(0x100 + byte));
    return identity;
}

// Any root number above UNDO_ROOT_CURRENT_CONFIG is rejected, in the journal and in a decoded
// record alike.
bool ValidRoot(uint64_t root) { return root <= UNDO_ROOT_CURRENT_CONFIG; }

// The run's net effect on one item: the last record about it decides.
template <typename Item>
struct NetItem {
    Item item;
    // Whether the last journal record about the item left it in place (a write) or took it away.
    bool present = false;
};

}  // namespace

// Folds every unit and then drops trailing backslashes, so "C:\A\" and "C:\A" share one identity.
// A name made only of backslashes folds to an empty string.
std::u16string FoldRecordName(const std::u16string& name) {
    std::u16string folded(name.size(), u'\0');
    std::transform(name.begin(), name.end(), folded.begin(), FoldUnit);
    while (!folded.empty() && folded.back() == u'\\') folded.pop_back();
    return folded;
}

std::u16string UndoRegistryRootName(UndoRegistryRoot root) {
    switch (root) {
        case UNDO_ROOT_CLASSES_ROOT: return u"HKEY_CLASSES_ROOT";
        case UNDO_ROOT_CURRENT_USER: return u"HKEY_CURRENT_USER";
        case UNDO_ROOT_LOCAL_MACHINE: return u"HKEY_LOCAL_MACHINE";
        case UNDO_ROOT_USERS: return u"HKEY_USERS";
        case UNDO_ROOT_CURRENT_CONFIG: return u"HKEY_CURRENT_CONFIG";
    }
    // Reached only for a value outside the enum.
    return u"HKEY_?";
}

// The body is built first so that its length and CRC-32 can go into the 16-byte header: mark,
// format, length, check. The sections follow a fixed order (version, install directory, files,
// directories, values, keys, certificates, tasks), each led by a 32-bit count, and
// DecodeInstallRecord reads them back in exactly this order.
void EncodeInstallRecord(const InstallRecord& record, std::vector<uint8_t>& out) {
    std::vector<uint8_t> body;
    PutLe32(body, record.version.major);
    PutLe32(body, record.version.minor);
    PutLe32(body, record.version.build);
    PutLe32(body, record.version.revision);
    PutCountedText(body, record.installDir);
    PutLe32(body, static_cast<uint32_t>(record.files.size()));
    for (const InstallRecordFile& file : record.files) {
        PutCountedText(body, file.path);
        PutLe64(body, file.size);
        body.insert(body.end(), file.sha256, file.sha256 + kInstallRecordHashSize);
    }
    PutLe32(body, static_cast<uint32_t>(record.directories.size()));
    for (const std::u16string& directory : record.directories) PutCountedText(body, directory);
    PutLe32(body, static_cast<uint32_t>(record.registryValues.size()));
    for (const InstallRecordValue& value : record.registryValues) {
        PutLe32(body, value.root);
        PutLe32(body, value.view);
        PutCountedText(body, value.subKey);
        PutCountedText(body, value.valueName);
    }
    PutLe32(body, static_cast<uint32_t>(record.registryKeys.size()));
    for (const InstallRecordKey& key : record.registryKeys) {
        PutLe32(body, key.root);
        PutLe32(body, key.view);
        PutCountedText(body, key.subKey);
    }
    PutLe32(body, static_cast<uint32_t>(record.certificates.size()));
    for (const InstallRecordCertificate& certificate : record.certificates) {
        PutLe32(body, certificate.location);
        PutCountedText(body, certificate.storeName);
        PutCountedBytes(body, certificate.sha1.data(), certificate.sha1.size());
    }
    PutLe32(body, static_cast<uint32_t>(record.tasks.size()));
    for (const std::u16string& task : record.tasks) PutCountedText(body, task);

    // The encoding is appended to `out`; anything already in it is kept.
    out.insert(out.end(), kMark, kMark + sizeof kMark);
    PutLe32(out, kInstallRecordFormat);
    PutLe32(out, static_cast<uint32_t>(body.size()));
    PutLe32(out, Crc32(body.data(), body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

ResultCode DecodeInstallRecord(const uint8_t* bytes, size_t size, InstallRecord& record) {
    // 16 is the header size. A null pointer, a shorter buffer or a wrong mark is bad data before
    // any field is read.
    if (!bytes || size < 16 || !std::equal(kMark, kMark + sizeof kMark, bytes)) return ERR_BAD_DATA;
    const uint32_t format = GetLe32(bytes + 4);
    const uint32_t length = GetLe32(bytes + 8);
    const uint32_t check = GetLe32(bytes + 12);
    // The stated length must equal exactly the bytes after the header, and the cap is checked
    // before the CRC, so a truncated or padded encoding is rejected.
    if (format != kInstallRecordFormat || length > kMaxBodyBytes || length != size - 16) return ERR_BAD_DATA;
    const uint8_t* body = bytes + 16;
    if (Crc32(body, length) != check) return ERR_BAD_DATA;

    ByteReader reader(body, length);
    // Decoding goes into a local record, so `record` is left untouched whenever ERR_BAD_DATA is
    // returned.
    InstallRecord decoded;
    decoded.version.major = reader.Get32();
    decoded.version.minor = reader.Get32();
    decoded.version.build = reader.Get32();
    decoded.version.revision = reader.Get32();
    decoded.installDir = reader.GetText();
    // Each item takes at least this many bytes: the counts are checked
    // against the bytes left before anything is reserved.
    const uint32_t files = reader.GetCount(4 + 8 + kInstallRecordHashSize);
    for (uint32_t i = 0; i < files && reader.Ok(); ++i) {
        InstallRecordFile file;
        file.path = reader.GetText();
        file.size = reader.Get64();
        const uint8_t* hash = reader.Take(kInstallRecordHashSize);
        // If fewer than the hash's bytes remain, the hash is not copied, the loop ends once the
        // reader reports failure, and the decode fails at the end.
        if (hash) std::copy(hash, hash + kInstallRecordHashSize, file.sha256);
        decoded.files.push_back(std::move(file));
    }
    // The smallest directory entry is an empty text, which is its four-byte count alone.
    const uint32_t directories = reader.GetCount(4);
    for (uint32_t i = 0; i < directories && reader.Ok(); ++i) decoded.directories.push_back(reader.GetText());
    // The smallest value is two 32-bit numbers and two empty texts, 16 bytes in all.
    const uint32_t values = reader.GetCount(16);
    for (uint32_t i = 0; i < values && reader.Ok(); ++i) {
        const uint32_t root = reader.Get32();
        const uint32_t view = reader.Get32();
        // A bad root or a view other than 0 or 1 fails the reader. The item is still appended, but
        // the failure ends the loop and the decode returns ERR_BAD_DATA.
        if (!ValidRoot(root) || view > 1) reader.Fail();
        InstallRecordValue value;
        value.root = static_cast<UndoRegistryRoot>(root);
        value.view = view;
        value.subKey = reader.GetText();
        value.valueName = reader.GetText();
        decoded.registryValues.push_back(std::move(value));
    }
    const uint32_t keys = reader.GetCount(12);
    for (uint32_t i = 0; i < keys && reader.Ok(); ++i) {
        const uint32_t root = reader.Get32();
        const uint32_t view = reader.Get32();
        if (!ValidRoot(root) || view > 1) reader.Fail();
        InstallRecordKey key;
        key.root = static_cast<UndoRegistryRoot>(root);
        key.view = view;
        key.subKey = reader.GetText();
        decoded.registryKeys.push_back(std::move(key));
    }
    // The smallest certificate is a location, an empty store name and a hash count, 12 bytes in
    // all.
    const uint32_t certificates = reader.GetCount(12);
    for (uint32_t i = 0; i < certificates && reader.Ok(); ++i) {
        InstallRecordCertificate certificate;
        certificate.location = reader.Get32();
        certificate.storeName = reader.GetText();
        const uint32_t hashSize = reader.GetCount(1);
        // A hash longer than kMaxCertificateHash counts as damage, the same limit that RunEffect
        // applies when it records certificates.
        if (hashSize > kMaxCertificateHash) reader.Fail();
        const uint8_t* hash = reader.Take(hashSize);
        if (hash) certificate.sha1.assign(hash, hash + hashSize);
        decoded.certificates.push_back(std::move(certificate));
    }
    const uint32_t tasks = reader.GetCount(4);
    for (uint32_t i = 0; i < tasks && reader.Ok(); ++i) decoded.tasks.push_back(reader.GetText());
    // Every body byte must be consumed: bytes left over after the last task count as damage, just
    // as a short read does.
    if (!reader.Ok() || !reader.AtEnd()) return ERR_BAD_DATA;
    record = std::move(decoded);
    return RESULT_OK;
}

// Sorts by folded depth, deepest first, and by folded text within a depth, so the order is the
// same whichever spelling was stored. For example, "C:\A\B" (two backslashes) comes before "C:\A"
// (one), so every directory comes after the directories below it.
void SortDeepestFirst(std::vector<std::u16string>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const std::u16string& a, const std::u16string& b) {
        const std::u16string fa = FoldRecordName(a), fb = FoldRecordName(b);
        const size_t da = Depth(fa), db = Depth(fb);
        return da != db ? da > db : fa < fb;
    });
}

namespace {

// The same order for keys, by identity. Keys of different roots or views fall apart by their
// identity prefix when their depths are equal.
void SortKeysDeepestFirst(std::vector<InstallRecordKey>& keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const InstallRecordKey& a, const InstallRecordKey& b) {
        const std::u16string fa = KeyIdentity(a), fb = KeyIdentity(b);
        const size_t da = Depth(fa), db = Depth(fb);
        return da != db ? da > db : fa < fb;
    });
}

// The run's journal walked once: for every item the last record about it.
struct RunEffect {
    std::map<std::u16string, NetItem<std::u16string>> files;        // by folded path
    std::map<std::u16string, NetItem<std::u16string>> directories;  // created, by folded path
    // From the folded target of a restart replacement to the waiting file whose bytes will take
    // its place.
    std::map<std::u16string, std::u16string> restartSources;       // folded target -> waiting file
    // Files waiting to replace others at the next restart, which BuildInstallRecord does not list
    // under their own names.
    std::set<std::u16string> restartNames;                          // folded waiting files
    std::map<std::u16string, NetItem<InstallRecordValue>> values;
    std::map<std::u16string, NetItem<InstallRecordKey>> keys;  // created
    std::map<std::u16string, NetItem<InstallRecordCertificate>> certificates;
    // Stores (location and folded name) in which the run saved a certificate; only they keep
    // certificates of the previous record.
    std::set<std::u16string> replacedStores;
    std::map<std::u16string, NetItem<std::u16string>> tasks;

    // A directory tree removed: the files and created directories at or
    // below it are gone.
    void RemoveTree(const std::u16string& path) {
        // Entries are only marked absent, not erased, so a later write record about the same path
        // brings them back.
        const std::u16string folded = FoldRecordName(path);
        for (auto& entry : files)
            if (AtOrBelow(entry.first, folded)) entry.second.present = false;
        for (auto& entry : directories)
            if (AtOrBelow(entry.first, folded)) entry.second.present = false;
    }
    // A key removed with its sub-keys: the values and created keys at or
    // below it are gone.
    void RemoveKeyTree(const InstallRecordKey& key) {
        // Created keys and values are compared with the key by identity, so only the same root and
        // view are affected.
        const std::u16string identity = KeyIdentity(key);
        for (auto& entry : keys)
            if (AtOrBelow(entry.first, identity)) entry.second.present = false;
        for (auto& entry : values) {
            const InstallRecordValue& value = entry.second.item;
            if (AtOrBelow(KeyIdentity(InstallRecordKey{value.root, value.view, value.subKey}), identity))
                entry.second.present = false;
        }
    }

    // Records are applied in journal order, and each one overwrites what earlier ones said about
    // the same item. A record whose change is not a write takes the item away.
    void Apply(const UndoRecord& record) {
        const bool write = record.change == UNDO_CHANGE_WRITE;
        const std::u16string& text = record.Text(0);
        switch (record.kind) {
            case UNDO_FILE_CREATED:
            case UNDO_FILE_SAVED:
                // The map key is the folded path while the original spelling is kept, so two
                // spellings of one file make a single entry.
                if (!text.empty()) files[FoldRecordName(text)] = {text, write};
                break;
            case UNDO_DIRECTORY_CREATED:
            case UNDO_DIRECTORY_SAVED:
            case UNDO_DIRECTORY_MOVED:
                if (text.empty()) break;
                // A directory that is not written removes its whole tree. A written directory is
                // listed only when the run created it: saved or moved directories existed before.
                if (!write)
                    RemoveTree(text);
                else if (record.kind == UNDO_DIRECTORY_CREATED)
                    directories[FoldRecordName(text)] = {text, true};
                break;
            case UNDO_RESTART_OPERATION:
                if (!write || text.empty()) break;
                // Text(0) is the waiting file and Text(1) the target. For example, a.tmp waiting
                // to replace a.dll gives restartSources["A.DLL"] = "a.tmp" and restartNames holds
                // "A.TMP".
                if (record.Text(1).empty()) {
                    // Deleted at the next restart: gone as far as the record goes.
                    RemoveTree(text);
                } else {
                    restartSources[FoldRecordName(record.Text(1))] = text;
                    restartNames.insert(FoldRecordName(text));
                }
                break;
            case UNDO_REGISTRY_VALUE: {
                // A record with an invalid root is skipped, since it could not be encoded or
                // decoded again.
                if (!ValidRoot(record.Number(0))) break;
                // Any non-zero view number becomes 1, so the identity has only two views.
                InstallRecordValue value{static_cast<UndoRegistryRoot>(record.Number(0)),
                                         static_cast<uint32_t>(record.Number(1) != 0), record.Text(0),
                                         record.Text(1)};
                const std::u16string identity = ValueIdentity(value);
                values[identity] = {std::move(value), write};
                break;
            }
            case UNDO_REGISTRY_KEY_CREATED:
            case UNDO_REGISTRY_KEY_SAVED: {
                if (!ValidRoot(record.Number(0)) || text.empty()) break;
                InstallRecordKey key{static_cast<UndoRegistryRoot>(record.Number(0)),
                                     static_cast<uint32_t>(record.Number(1) != 0), text};
                // A key taken away removes its created sub-keys and the values below it. Only
                // created keys are listed; saved ones existed before the run.
                if (!write)
                    RemoveKeyTree(key);
                else if (record.kind == UNDO_REGISTRY_KEY_CREATED)
                    keys[KeyIdentity(key)] = {key, true};
                break;
            }
            case UNDO_CERTIFICATE_ADDED: {
                InstallRecordCertificate certificate{static_cast<uint32_t>(record.Number(0)), text, record.data};
                // A certificate with an empty or overlong hash is skipped, so every recorded
                // certificate has a hash DecodeInstallRecord accepts.
                if (certificate.sha1.empty() || certificate.sha1.size() > kMaxCertificateHash) break;
                certificates[CertificateIdentity(certificate)] = {std::move(certificate), write};
                break;
            }
            case UNDO_CERTIFICATE_SAVED:
                // The saved certificate is known by its bytes, not its hash:
                // one put in again over itself keeps its store's recorded
                // certificates.
                if (write) replacedStores.insert(StoreIdentity(static_cast<uint32_t>(record.Number(0)), text));
                break;
            case UNDO_TASK_CREATED:
            case UNDO_TASK_SAVED:
                if (!text.empty()) tasks[FoldRecordName(text)] = {text, write};
                break;
            // Any other kind of record says nothing about the install record.
            default:
                break;
        }
    }
};

}  // namespace

// Replays the journal into a RunEffect, then builds each section, asking `probe` what exists on
// disk now. `previous` may be null; when given, it carries over directories, keys and certificates
// that the run did not record itself. A failed measurement returns the probe's code and leaves
// `out` unchanged.
ResultCode BuildInstallRecord(const std::vector<UndoRecord>& runRecords, const InstallRecord* previous,
                              const FileVersion& version, const std::u16string& installDir,
                              InstallRecordProbe& probe, InstallRecord& out) {
    RunEffect run;
    for (const UndoRecord& record : runRecords) run.Apply(record);

    InstallRecord built;
    built.version = version;
    built.installDir = installDir;

    // Files: measured where their bytes lie now. A waiting file of the
    // restart list is no file of the product under its own name.
    std::vector<std::u16string> sources;
    std::vector<InstallRecordFile> files;
    for (const auto& entry : run.files) {
        // Files the run left in place are kept, but a waiting file of the restart list is never
        // listed under its own name.
        if (!entry.second.present || run.restartNames.count(entry.first)) continue;
        const auto waiting = run.restartSources.find(entry.first);
        // A target that waits for a restart is measured from its waiting file but recorded under
        // its own path: with a.tmp waiting for a.dll, a.tmp is measured and a.dll is listed.
        sources.push_back(waiting != run.restartSources.end() ? waiting->second : entry.second.item);
        InstallRecordFile file;
        file.path = entry.second.item;
        files.push_back(std::move(file));
    }
    // `sources`, `files` and `present` run in parallel: entry i of each describes the same file.
    std::vector<bool> present(files.size(), false);
    if (!files.empty()) {
        const ResultCode rc = probe.MeasureFiles(sources, files, present);
        if (rc != RESULT_OK) return rc;
    }
    std::set<std::u16string> folded;  // of the new record's files and directories
    for (size_t i = 0; i < files.size(); ++i) {
        // The size check keeps a `present` vector shorter than `files` from being read past its
        // end.
        if (i < present.size() && present[i]) {
            folded.insert(FoldRecordName(files[i].path));
            built.files.push_back(std::move(files[i]));
        }
    }

    // Directories: everything below a directory the run created was made
    // during the run.
    std::set<std::u16string> directories;
    // Each directory is listed once by its folded path, under the first spelling met.
    auto addDirectory = [&](const std::u16string& path) {
        if (directories.insert(FoldRecordName(path)).second) built.directories.push_back(path);
    };
    for (const auto& entry : run.directories) {
        // A created directory that no longer exists is left out together with its tree. One that
        // exists brings every directory the probe finds below it.
        if (!entry.second.present || !probe.DirectoryExists(entry.second.item)) continue;
        addDirectory(entry.second.item);
        std::vector<std::u16string> below;
        probe.DirectoriesBelow(entry.second.item, below);
        for (const std::u16string& path : below) addDirectory(path);
    }
    if (previous) {
        // An earlier install's directory stays the product's while it
        // exists, unless all it held of the product is dropped now: the
        // upgrade empties it and removes it. One the new version makes
        // again (it existed, so the run recorded nothing) holds nothing
        // dropped and stays.
        for (const std::u16string& path : previous->directories) {
            const std::u16string fold = FoldRecordName(path);
            if (directories.count(fold) || !probe.DirectoryExists(path)) continue;
            bool holdsKept = false;
            // For example, a previous "C:\P\Old" that held the previous file "C:\P\Old\x.dll", now
            // absent from the new files, and holds nothing kept is not listed, so the clean-up can
            // remove it.
            for (const std::u16string& item : folded) holdsKept = holdsKept || StrictlyBelow(item, fold);
            for (const std::u16string& item : directories) holdsKept = holdsKept || StrictlyBelow(item, fold);
            bool holdsDropped = false;
            for (const InstallRecordFile& file : previous->files) {
                const std::u16string item = FoldRecordName(file.path);
                holdsDropped = holdsDropped || (StrictlyBelow(item, fold) && !folded.count(item));
            }
            // A previous directory is kept if something of the new record lies below it, or if no
            // dropped file of the previous record lay below it.
            if (holdsKept || !holdsDropped) addDirectory(path);
        }
    }
    // Shallowest first: the order in which they were made.
    std::stable_sort(built.directories.begin(), built.directories.end(),
                     [](const std::u16string& a, const std::u16string& b) {
                         return Depth(FoldRecordName(a)) < Depth(FoldRecordName(b));
                     });

    // Registry values and the keys created for them.
    std::map<std::u16string, InstallRecordKey> valueKeys;  // the keys holding a value of the record
    // Only values the run left written are recorded, and each one's holding key is noted.
    for (const auto& entry : run.values) {
        if (!entry.second.present) continue;
        const InstallRecordValue& value = entry.second.item;
        built.registryValues.push_back(value);
        const InstallRecordKey holder{value.root, value.view, value.subKey};
        valueKeys.emplace(KeyIdentity(holder), holder);
    }
    std::map<std::u16string, InstallRecordKey> keys;
    for (const auto& entry : run.keys) {
        if (!entry.second.present) continue;
        keys.emplace(entry.first, entry.second.item);
        // The keys between a created key and a value written below it were
        // created with it (the fold keeps every unit in its place).
        const std::u16string created = FoldRecordName(entry.second.item.subKey);
        for (const auto& holder : valueKeys) {
            if (!StrictlyBelow(holder.first, entry.first)) continue;
            const InstallRecordKey& key = holder.second;
            const std::u16string inner = FoldRecordName(key.subKey);
            // The loop stops at each separator past the created key and at the end. With created
            // "Software\A" and a value in "Software\A\B\C", it adds "Software\A\B" and
            // "Software\A\B\C". The cut is taken from the original spelling at positions found in
            // the folded one, which works because folding keeps positions.
            for (size_t at = created.size() + 1; at <= inner.size(); ++at) {
                if (at != inner.size() && inner[at] != u'\\') continue;
                const InstallRecordKey between{key.root, key.view, key.subKey.substr(0, at)};
                keys.emplace(KeyIdentity(between), between);
            }
        }
    }
    if (previous) {
        for (const InstallRecordKey& key : previous->registryKeys) {
            const std::u16string identity = KeyIdentity(key);
            if (keys.count(identity)) continue;
            bool holds = false;
            // A previous key stays while a recorded value lies at or below it, or a kept key lies
            // strictly below it; otherwise it is left for the clean-up.
            for (const auto& holder : valueKeys) holds = holds || AtOrBelow(holder.first, identity);
            for (const auto& entry : keys) holds = holds || StrictlyBelow(entry.first, identity);
            if (holds) keys.emplace(identity, key);
        }
    }
    // Keys come out in identity order, which is not depth order; PlanDroppedItems sorts the keys
    // it drops.
    for (const auto& entry : keys) built.registryKeys.push_back(entry.second);

    // Certificates and tasks.
    std::set<std::u16string> certificates;
    for (const auto& entry : run.certificates) {
        if (!entry.second.present) continue;
        certificates.insert(entry.first);
        built.certificates.push_back(entry.second.item);
    }
    if (previous) {
        for (const InstallRecordCertificate& certificate : previous->certificates) {
            const std::u16string identity = CertificateIdentity(certificate);
            const auto removed = run.certificates.find(identity);
            // A previous certificate is skipped when the run recorded it itself or took it away.
            if (certificates.count(identity) || (removed != run.certificates.end() && !removed->second.present))
                continue;
            // Otherwise it is carried over only if its store was saved during the run; a previous
            // certificate in any other store is not carried into the new record.
            if (run.replacedStores.count(StoreIdentity(certificate.location, certificate.storeName))) {
                certificates.insert(identity);
                built.certificates.push_back(certificate);
            }
        }
    }
    for (const auto& entry : run.tasks)
        if (entry.second.present) built.tasks.push_back(entry.second.item);

    out = std::move(built);
    return RESULT_OK;
}

// Lists the items of `previous` whose folded identity the current record lacks, as the plan of an
// upgrade's clean-up. It keeps the previous version and install directory. Directories and keys
// come out deepest first, so each comes after the items below it.
InstallRecord PlanDroppedItems(const InstallRecord& previous, const InstallRecord& current) {
    InstallRecord dropped;
    dropped.version = previous.version;
    dropped.installDir = previous.installDir;

    std::set<std::u16string> kept;
    for (const InstallRecordFile& file : current.files) kept.insert(FoldRecordName(file.path));
    for (const InstallRecordFile& file : previous.files)
        if (kept.insert(FoldRecordName(file.path)).second) dropped.files.push_back(file);

    kept.clear();
    for (const std::u16string& path : current.directories) kept.insert(FoldRecordName(path));
    for (const std::u16string& path : previous.directories)
        if (kept.insert(FoldRecordName(path)).second) dropped.directories.push_back(path);
    // Deepest first, so each directory comes after the directories below it.
    SortDeepestFirst(dropped.directories);

    kept.clear();
    for (const InstallRecordValue& value : current.registryValues) kept.insert(ValueIdentity(value));
    for (const InstallRecordValue& value : previous.registryValues)
        if (kept.insert(ValueIdentity(value)).second) dropped.registryValues.push_back(value);

    kept.clear();
    for (const InstallRecordKey& key : current.registryKeys) kept.insert(KeyIdentity(key));
    for (const InstallRecordKey& key : previous.registryKeys)
        if (kept.insert(KeyIdentity(key)).second) dropped.registryKeys.push_back(key);
    // Keys are sorted the same way, by identity depth, so sub-keys come before their parents.
    SortKeysDeepestFirst(dropped.registryKeys);

    kept.clear();
    for (const InstallRecordCertificate& certificate : current.certificates) kept.insert(CertificateIdentity(certificate));
    for (const InstallRecordCertificate& certificate : previous.certificates)
        if (kept.insert(CertificateIdentity(certificate)).second) dropped.certificates.push_back(certificate);

    kept.clear();
    for (const std::u16string& task : current.tasks) kept.insert(FoldRecordName(task));
    for (const std::u16string& task : previous.tasks)
        if (kept.insert(FoldRecordName(task)).second) dropped.tasks.push_back(task);
    return dropped;
}

/*
 * Tests the record of what an install left on the machine: its byte encoding and the refusal of
 * damaged bytes, and the case folding that names are compared by. It also tests
 * BuildInstallRecord, which turns a run's undo records into what the run left in place, and
 * PlanDroppedItems, which lists what an older record holds and a newer one does not. FakeProbe
 * stands in for the machine: the builder asks it to measure files and report directories, and a
 * test can make it fail. Records are compared field by field and, through ExpectSame, byte for
 * byte as encoded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "TestSupport.h"
#include "appcore/InstallRecord.h"
#include "package/PackageInfo.h"
#include "package/Sha256.h"

namespace {

// The machine at the end of a run, as the builder asks for it.
class FakeProbe : public InstallRecordProbe {
public:
    // Files are keyed by exact path and looked up case-sensitively, so the tests spell each path
    // as the run records it.
    std::map<std::u16string, std::string> files;  // path -> contents
    std::set<std::u16string> directories;
    std::vector<std::u16string> measured;  // the sources asked for

    // Fills out and present by index, so the builder must size both to sources before the call. A
    // set fail returns before anything is recorded or written. Each found file gets its byte count
    // and the SHA-256 of its contents; a missing one is only marked absent.
    ResultCode MeasureFiles(const std::vector<std::u16string>& sources, std::vector<InstallRecordFile>& out,
                            std::vector<bool>& present) override {
        if (fail != RESULT_OK) return fail;
        for (size_t i = 0; i < sources.size(); ++i) {
            measured.push_back(sources[i]);
            const auto found = files.find(sources[i]);
            present[i] = found != files.end();
            if (!present[i]) continue;
            out[i].size = found->second.size();
            ComputeSha256(found->second.data(), found->second.size(), out[i].sha256);
        }
        return RESULT_OK;
    }
    bool DirectoryExists(const std::u16string& path) override { return directories.count(path) != 0; }
    // Lists every known directory at any depth below path, not only direct children, in the set's
    // sorted order. The backslash check keeps "C:\\App2" from counting as below "C:\\App".
    void DirectoriesBelow(const std::u16string& path, std::vector<std::u16string>& out) override {
        for (const std::u16string& directory : directories)
            if (directory.size() > path.size() && directory.compare(0, path.size(), path) == 0 &&
                directory[path.size()] == u'\\')
                out.push_back(directory);
    }
    // A code other than RESULT_OK makes every MeasureFiles call fail with it.
    ResultCode fail = RESULT_OK;
};

UndoRecord Record(UndoKind kind, UndoChange change, std::vector<std::u16string> texts,
                  std::vector<uint64_t> numbers = {}, std::vector<uint8_t> data = {}) {
    UndoRecord record;
    record.kind = kind;
    record.change = change;
    record.texts = std::move(texts);
    record.numbers = std::move(numbers);
    record.data = std::move(data);
    return record;
}

// A registry value record under LOCAL_MACHINE. Its texts are the subkey, then the value name, and
// the numbers after the root are the same for every value built here.
UndoRecord Value(UndoChange change, const std::u16string& subKey, const std::u16string& name) {
    return Record(UNDO_REGISTRY_VALUE, change, {subKey, name}, {UNDO_ROOT_LOCAL_MACHINE, 0, 0, 1});
}

std::vector<std::u16string> FilePaths(const InstallRecord& record) {
    std::vector<std::u16string> paths;
    for (const InstallRecordFile& file : record.files) paths.push_back(file.path);
    return paths;
}

std::vector<std::u16string> ValueNames(const InstallRecord& record) {
    std::vector<std::u16string> names;
    // Joins key and value name with "|", so a value is compared by both at once.
    for (const InstallRecordValue& value : record.registryValues) names.push_back(value.subKey + u"|" + value.valueName);
    return names;
}

std::vector<std::u16string> KeyNames(const InstallRecord& record) {
    std::vector<std::u16string> names;
    for (const InstallRecordKey& key : record.registryKeys) names.push_back(key.subKey);
    return names;
}

std::vector<std::u16string> Sorted(std::vector<std::u16string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Every list is filled, with a non-ASCII install directory and file sizes above 2^32, so all 64
// bits must survive. The hash bytes differ from file to file: byte b of file i is b*7+i.
InstallRecord FullRecord() {
    InstallRecord record;
    record.version = FileVersion{2, 1, 300, 65535};
    record.installDir = u"C:\\Program Files\\\u00C9diteur";
    for (int i = 0; i < 3; ++i) {
        InstallRecordFile file;
        file.path = record.installDir + u"\\file" + static_cast<char16_t>(u'0' + i) + u".dll";
        file.size = 0x100000000ull + static_cast<uint64_t>(i);
        for (size_t b = 0; b < kInstallRecordHashSize; ++b) file.sha256[b] = static_cast<uint8_t>(b * 7 + i);
        record.files.push_back(file);
    }
    record.directories = {record.installDir, record.installDir + u"\\bin"};
    record.registryValues = {{UNDO_ROOT_LOCAL_MACHINE, 1, u"Software\\Vendor", u"Path"},
                             {UNDO_ROOT_CURRENT_USER, 0, u"Software\\Vendor", u""}};
    record.registryKeys = {{UNDO_ROOT_CURRENT_CONFIG, 0, u"Software\\Vendor"}};
    record.certificates = {{0x20000, u"ROOT", std::vector<uint8_t>(20, 0xAB)}};
    record.tasks = {u"Vendor Updater"};
    return record;
}

// Comparing encodings also covers fields the tests do not check one by one, such as the other
// version parts and the registry roots.
void ExpectSame(const InstallRecord& a, const InstallRecord& b) {
    std::vector<uint8_t> ea, eb;
    EncodeInstallRecord(a, ea);
    EncodeInstallRecord(b, eb);
    EXPECT_EQ(ea, eb);
}

TEST(InstallRecordTest, EncodingRoundTrips) {
    // Both the empty record and the full one must decode to the same content.
    for (const InstallRecord& original : {InstallRecord(), FullRecord()}) {
        std::vector<uint8_t> bytes;
        EncodeInstallRecord(original, bytes);
        InstallRecord decoded;
        ASSERT_EQ(RESULT_OK, DecodeInstallRecord(bytes.data(), bytes.size(), decoded));
        EXPECT_EQ(original.version.revision, decoded.version.revision);
        EXPECT_EQ(original.installDir, decoded.installDir);
        ASSERT_EQ(original.files.size(), decoded.files.size());
        for (size_t i = 0; i < original.files.size(); ++i) {
            EXPECT_EQ(original.files[i].path, decoded.files[i].path);
            EXPECT_EQ(original.files[i].size, decoded.files[i].size);
            EXPECT_EQ(0, std::memcmp(original.files[i].sha256, decoded.files[i].sha256, kInstallRecordHashSize));
        }
        EXPECT_EQ(original.directories, decoded.directories);
        EXPECT_EQ(ValueNames(original), ValueNames(decoded));
        EXPECT_EQ(KeyNames(original), KeyNames(decoded));
        ASSERT_EQ(original.certificates.size(), decoded.certificates.size());
        if (!original.certificates.empty()) {
            EXPECT_EQ(original.certificates[0].sha1, decoded.certificates[0].sha1);
        }
        EXPECT_EQ(original.tasks, decoded.tasks);
        ExpectSame(original, decoded);
    }
}

TEST(InstallRecordTest, DamagedBytesAreRefusedAndLeaveTheRecordAlone) {
    std::vector<uint8_t> good;
    EncodeInstallRecord(FullRecord(), good);
    const InstallRecord sentinel = FullRecord();
    auto refused = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        // Each refusal starts from a filled copy, so the check can see that a failed decode wrote
        // nothing into its output.
        InstallRecord out = sentinel;
        EXPECT_EQ(ERR_BAD_DATA, DecodeInstallRecord(bytes.data(), bytes.size(), out)) << what;
        ExpectSame(sentinel, out);
    };
    // Every single flipped bit and every cut is seen.
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bytes = good;
        // The flipped bit moves with the position (bit i % 8 of byte i). Each cut keeps the first
        // i bytes, from none up to all but the last.
        bytes[i] ^= static_cast<uint8_t>(1u << (i % 8));
        refused(bytes, "flip at " + std::to_string(i));
        refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(i)),
                "cut at " + std::to_string(i));
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    refused(longer, "a byte too many");
    InstallRecord out;
    EXPECT_EQ(ERR_BAD_DATA, DecodeInstallRecord(nullptr, 0, out));

    // Damage the check value does not see: the body changed and its CRC
    // written again.
    auto resealed = [&](std::vector<uint8_t> body, uint32_t format) {
        // Builds bytes as this test reads the layout: the first four bytes of good, then the
        // format, the body size and the CRC-32 of the body, each as four bytes low first, then the
        // body. The header is thus 16 bytes, and the check value matches whatever the body holds.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + 4);
        const uint32_t words[3] = {format, static_cast<uint32_t>(body.size()), Crc32(body.data(), body.size())};
        for (uint32_t word : words)
            for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<uint8_t>(word >> s));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    const std::vector<uint8_t> body(good.begin() + 16, good.end());
    refused(resealed(body, kInstallRecordFormat + 1), "another format");
    // Resealing the untouched body with the right format must give good back exactly, which
    // confirms the layout before it is used to forge damage.
    ASSERT_EQ(good, resealed(body, kInstallRecordFormat));

    // The file count (after the version and the install directory) made
    // huge, and a registry root that does not exist.
    const size_t filesAt = 16 + 4 + 2 * FullRecord().installDir.size();
    std::vector<uint8_t> huge = body;
    huge[filesAt + 3] = 0x7F;
    refused(resealed(huge, kInstallRecordFormat), "a count beyond the bytes");
    InstallRecord badRoot = FullRecord();
    // The bytes come from the encoder with a correct check value, so the refusal has to come from
    // the decoder's check of the root.
    badRoot.registryValues[0].root = static_cast<UndoRegistryRoot>(9);
    std::vector<uint8_t> bytes;
    EncodeInstallRecord(badRoot, bytes);
    refused(bytes, "an unknown root");
}

TEST(InstallRecordTest, FoldComparesAsWindowsDoes) {
    struct Case {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"C:\\App\\File.TXT", u"c:\\app\\file.txt", true},
        {u"C:\\App\\", u"c:/app", true},
        {u"C:\\\u00C9t\u00E9", u"c:\\\u00E9T\u00C9", true},          // Latin-1
        {u"\u0104\u0179", u"\u0105\u017A", true},                      // Latin Extended-A
        {u"\u0416\u0401", u"\u0436\u0451", true},                      // Cyrillic
        {u"\u03A3\u03A3", u"\u03C3\u03C2", true},                      // Greek sigma, final sigma
        {u"C:\\App", u"C:\\App2", false},
        {u"\u00DF", u"SS", false},  // no expansion, as the file system compares
    };
    // Case folds beyond ASCII (Latin-1, Latin Extended-A, Cyrillic and Greek, where Σ, σ and ς
    // fold alike). "/" equals "\\" and a trailing separator is ignored, while ß stays one
    // character and does not match "SS".
    for (const Case& c : cases)
        EXPECT_EQ(c.same, FoldRecordName(c.a) == FoldRecordName(c.b)) << U8(c.a) << " / " << U8(c.b);
}

TEST(InstallRecordTest, BuildKeepsWhatTheRunWroteAndDidNotRemove) {
    const std::u16string dir = u"C:\\App";
    FakeProbe probe;
    probe.directories = {dir, dir + u"\\bin", dir + u"\\bin\\x86", dir + u"\\data"};
    probe.files = {{dir + u"\\a.exe", "aaaa"},
                   {dir + u"\\bin\\b.dll", "bb"},
                   {dir + u"\\c.txt", "stale"},  // written, removed, then made by someone else
                   {dir + u"\\lib.dll", "old"},
                   {dir + u"\\lib.dll_New_0000ABCD", "new lib"}};
    const std::vector<UndoRecord> run = {
        Record(UNDO_DIRECTORY_CREATED, UNDO_CHANGE_WRITE, {dir}),
        Record(UNDO_FILE_CREATED, UNDO_CHANGE_WRITE, {dir + u"\\a.exe"}),
        Record(UNDO_FILE_CREATED, UNDO_CHANGE_WRITE, {dir + u"\\bin\\b.dll"}),
        Record(UNDO_FILE_CREATED, UNDO_CHANGE_WRITE, {dir + u"\\c.txt"}),
        Record(UNDO_FILE_SAVED, UNDO_CHANGE_REMOVE, {dir + u"\\C.TXT", u"backup1"}),
        // A file in a tree the run removed again.
        Record(UNDO_DIRECTORY_CREATED, UNDO_CHANGE_WRITE, {u"D:\\Scratch"}),
        Record(UNDO_FILE_CREATED, UNDO_CHANGE_WRITE, {u"D:\\Scratch\\t.tmp"}),
        Record(UNDO_DIRECTORY_SAVED, UNDO_CHANGE_REMOVE, {u"d:\\scratch"}),
        // A file in use, replaced at the next restart.
        Record(UNDO_FILE_SAVED, UNDO_CHANGE_WRITE, {dir + u"\\lib.dll", u"backup2"}),
        Record(UNDO_FILE_CREATED, UNDO_CHANGE_WRITE, {dir + u"\\lib.dll_New_0000ABCD"}),
        Record(UNDO_RESTART_OPERATION, UNDO_CHANGE_WRITE, {dir + u"\\lib.dll_New_0000ABCD", dir + u"\\lib.dll"}),
        // A file the run wrote that is gone at the end (a program of the
        // run deleted it).
        Record(UNDO_FILE_CREATED, UNDO_CHANGE_WRITE, {dir + u"\\gone.log"}),
        Record(UNDO_REGISTRY_KEY_CREATED, UNDO_CHANGE_WRITE, {u"Software\\Vendor"}, {UNDO_ROOT_LOCAL_MACHINE, 0}),
        Value(UNDO_CHANGE_WRITE, u"Software\\Vendor\\Product\\Settings", u"Path"),
        Value(UNDO_CHANGE_WRITE, u"Software\\Vendor", u"Temp"),
        Value(UNDO_CHANGE_REMOVE, u"SOFTWARE\\VENDOR", u"TEMP"),
        Value(UNDO_CHANGE_WRITE, u"Software\\Shared", u"Count"),
        Record(UNDO_CERTIFICATE_ADDED, UNDO_CHANGE_WRITE, {u"ROOT"}, {0x20000}, std::vector<uint8_t>(20, 1)),
        Record(UNDO_TASK_CREATED, UNDO_CHANGE_WRITE, {u"Updater"}),
        Record(UNDO_TASK_CREATED, UNDO_CHANGE_WRITE, {u"Helper"}),
        Record(UNDO_TASK_SAVED, UNDO_CHANGE_REMOVE, {u"helper", u""}),
    };
    InstallRecord record;
    // With no previous record, everything comes from the run and the probe.
    ASSERT_EQ(RESULT_OK, BuildInstallRecord(run, nullptr, FileVersion{1, 0, 0, 0}, dir, probe, record));

    // c.txt is left out because the run later removed C.TXT, matched without regard to case,
    // though a file is there now. t.tmp is out because its directory D:\\Scratch was removed, and
    // gone.log because the probe reports it absent. The _New_ file is out because it only carries
    // lib.dll's pending bytes.
    EXPECT_EQ(Sorted({dir + u"\\a.exe", dir + u"\\bin\\b.dll", dir + u"\\lib.dll"}), Sorted(FilePaths(record)));
    // The replaced file is measured where its new bytes wait.
    const auto lib = std::find_if(record.files.begin(), record.files.end(),
                                  [&](const InstallRecordFile& f) { return f.path == dir + u"\\lib.dll"; });
    ASSERT_NE(record.files.end(), lib);
    // 7 is the length of "new lib", the pending replacement, not the 3 bytes of the "old" file now
    // in place.
    EXPECT_EQ(7u, lib->size);
    // The install directory brings in every directory the probe lists below it, though the run
    // recorded none of them; the removed D:\\Scratch stays out.
    EXPECT_EQ(Sorted({dir, dir + u"\\bin", dir + u"\\bin\\x86", dir + u"\\data"}), Sorted(record.directories));
    EXPECT_EQ(dir, record.directories.front());  // shallowest first
    // Vendor|Temp was written and then removed under another case, so it is not kept.
    EXPECT_EQ(Sorted({u"Software\\Vendor\\Product\\Settings|Path", u"Software\\Shared|Count"}),
              Sorted(ValueNames(record)));
    // The run created Software\\Vendor, so the keys between it and the written Settings value are
    // recorded too. Software\\Shared, whose key the run did not create, adds no key.
    EXPECT_EQ(Sorted({u"Software\\Vendor", u"Software\\Vendor\\Product", u"Software\\Vendor\\Product\\Settings"}),
              Sorted(KeyNames(record)));
    ASSERT_EQ(1u, record.certificates.size());
    // Helper was created and then removed as "helper", so only Updater stays.
    EXPECT_EQ(std::vector<std::u16string>{u"Updater"}, record.tasks);
    EXPECT_EQ(dir, record.installDir);

    // A file that cannot be measured fails the build.
    probe.fail = 5;
    InstallRecord untouched = FullRecord();
    // The measuring failure's code is returned as is, and the output record keeps what it held.
    EXPECT_EQ(5u, BuildInstallRecord(run, nullptr, FileVersion(), dir, probe, untouched));
    ExpectSame(FullRecord(), untouched);
}

TEST(InstallRecordTest, UpgradeKeepsTheOldDirectoriesItUsesAndDropsTheRest) {
    const std::u16string dir = u"C:\\App";
    InstallRecord v1;
    v1.installDir = dir;
    v1.files = {{dir + u"\\App.exe", 1, {}}, {dir + u"\\Old.dll", 1, {}}, {dir + u"\\plugins\\p.dll", 1, {}}};
    // "data" is empty and made again by the new version (nothing recorded:
    // it existed); "vanished" is gone.
    v1.directories = {dir, dir + u"\\plugins", dir + u"\\data", dir + u"\\vanished"};
    v1.registryValues = {{UNDO_ROOT_LOCAL_MACHINE, 0, u"Software\\Vendor", u"Path"},
                         {UNDO_ROOT_LOCAL_MACHINE, 0, u"Software\\Vendor\\Plugins", u"List"}};
    v1.registryKeys = {{UNDO_ROOT_LOCAL_MACHINE, 0, u"Software\\Vendor"},
                       {UNDO_ROOT_LOCAL_MACHINE, 0, u"Software\\Vendor\\Plugins"}};
    v1.certificates = {{0x20000, u"ROOT", std::vector<uint8_t>(20, 1)}, {0x10000, u"MY", std::vector<uint8_t>(20, 2)}};
    v1.tasks = {u"Updater", u"Cleaner"};

    FakeProbe probe;
    // The probe no longer has "vanished", and among files holds only the new App.exe.
    probe.directories = {dir, dir + u"\\plugins", dir + u"\\data"};
    probe.files = {{u"c:\\app\\app.EXE", "v2"}};
    // The saved file has a backup, so the run overwrote a file that existed, spelled differently
    // from v1's entry.
    const std::vector<UndoRecord> run = {
        Record(UNDO_FILE_SAVED, UNDO_CHANGE_WRITE, {u"c:\\app\\app.EXE", u"backup1"}),
        Value(UNDO_CHANGE_WRITE, u"SOFTWARE\\vendor", u"path"),
        Record(UNDO_CERTIFICATE_SAVED, UNDO_CHANGE_WRITE, {u"root"}, {0x20000}, {1, 2, 3}),
        Record(UNDO_TASK_SAVED, UNDO_CHANGE_WRITE, {u"UPDATER", u"saved.job"}),
    };
    InstallRecord v2;
    ASSERT_EQ(RESULT_OK, BuildInstallRecord(run, &v1, FileVersion{2, 0, 0, 0}, dir, probe, v2));
    // v2 keeps the run's spelling of the file, not v1's "App.exe".
    EXPECT_EQ(std::vector<std::u16string>{u"c:\\app\\app.EXE"}, FilePaths(v2));
    // The install directory holds App.exe; plugins holds only what v2 drops.
    EXPECT_EQ((std::vector<std::u16string>{dir, dir + u"\\data"}), v2.directories);
    // Values likewise take the run's spelling. Software\\Vendor, which holds the written value, is
    // kept with v1's spelling, while the Plugins key and value the run did not touch are not.
    EXPECT_EQ(std::vector<std::u16string>{u"SOFTWARE\\vendor|path"}, ValueNames(v2));
    EXPECT_EQ(std::vector<std::u16string>{u"Software\\Vendor"}, KeyNames(v2));
    ASSERT_EQ(1u, v2.certificates.size());  // put in again over itself
    // The certificate matched "root" without regard to case and keeps v1's store name.
    EXPECT_EQ(u"ROOT", v2.certificates[0].storeName);
    EXPECT_EQ(std::vector<std::u16string>{u"UPDATER"}, v2.tasks);

    // Lists everything v1 held that v2 lacks, compared without regard to case, so App.exe is not
    // dropped though its spelling changed.
    const InstallRecord dropped = PlanDroppedItems(v1, v2);
    EXPECT_EQ(Sorted({dir + u"\\Old.dll", dir + u"\\plugins\\p.dll"}), Sorted(FilePaths(dropped)));
    // A directory v1 recorded counts as dropped even when it is already gone, as vanished is.
    EXPECT_EQ((std::vector<std::u16string>{dir + u"\\plugins", dir + u"\\vanished"}), dropped.directories);
    EXPECT_EQ(std::vector<std::u16string>{u"Software\\Vendor\\Plugins|List"}, ValueNames(dropped));
    EXPECT_EQ(std::vector<std::u16string>{u"Software\\Vendor\\Plugins"}, KeyNames(dropped));
    ASSERT_EQ(1u, dropped.certificates.size());
    EXPECT_EQ(u"MY", dropped.certificates[0].storeName);
    EXPECT_EQ(std::vector<std::u16string>{u"Cleaner"}, dropped.tasks);

    // Nothing drops between equal records, whatever the case of their names.
    const InstallRecord none = PlanDroppedItems(v2, v2);
    EXPECT_TRUE(none.files.empty() && none.directories.empty() && none.registryValues.empty() &&
                none.registryKeys.empty() && none.certificates.empty() && none.tasks.empty());
    InstallRecord upper = v1;
    // Paths replaced by their folded form still match the originals, so no file drops.
    for (InstallRecordFile& file : upper.files) file.path = FoldRecordName(file.path);
    EXPECT_TRUE(PlanDroppedItems(v1, upper).files.empty());
}

TEST(InstallRecordTest, DroppedDirectoriesAndKeysComeDeepestFirst) {
    InstallRecord previous;
    previous.directories = {u"C:\\A", u"C:\\A\\B\\C", u"C:\\A\\B", u"C:\\Z"};
    previous.registryKeys = {{UNDO_ROOT_LOCAL_MACHINE, 0, u"S\\V"}, {UNDO_ROOT_LOCAL_MACHINE, 0, u"S\\V\\P\\Q"},
                             {UNDO_ROOT_LOCAL_MACHINE, 0, u"S\\V\\P"}};
    // Against an empty record everything drops, ordered so each directory or key comes before its
    // parent and can be removed once empty. Between equal depths, C:\\A stays ahead of C:\\Z, as
    // in the input.
    const InstallRecord dropped = PlanDroppedItems(previous, InstallRecord());
    EXPECT_EQ((std::vector<std::u16string>{u"C:\\A\\B\\C", u"C:\\A\\B", u"C:\\A", u"C:\\Z"}), dropped.directories);
    EXPECT_EQ((std::vector<std::u16string>{u"S\\V\\P\\Q", u"S\\V\\P", u"S\\V"}), KeyNames(dropped));
}

}  // namespace

// The product's uninstall entry in the registry, written and removed
// inside the run's transaction.
#include "app/UninstallEntryStore.h"

#include <vector>

#include "app/InstallRecordStore.h"
#include "platform/LongPath.h"
#include "sysutil/DirectoryUtils.h"
#include "sysutil/FileUtils.h"
#include "sysutil/RegistryOps.h"

namespace {

constexpr uint32_t kVersionChars = 128;

// The values the engine writes on some runs and not on others: a run
// that does not write one takes away what an earlier run wrote.
const char16_t* const kOccasionalValues[] = {u"UninstallString", u"QuietUninstallString", u"DisplayIcon",
                                             u"ModifyPath"};

// Every value of the entry goes through this location. DeleteUninstallEntry passes an empty name,
// using it for the key as a whole rather than one value.
RegistryLocation EntryValue(HKEY root, const std::u16string& productCode, const std::u16string& name) {
    RegistryLocation location;
    location.root = root;
    location.subKey = UninstallEntryKeyPath(productCode);
    location.valueName = name;
    location.key64 = 0;  // the view the 32-bit installer sees
    return location;
}

// Either code means the key or value is absent, so deleting what is not there counts as success.
bool IsMissing(ResultCode rc) { return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND; }

// Strips every trailing separator: "D:\Prod\\" gives "D:\Prod", and "\" gives an empty string,
// which ProvideUninstaller treats as having no install directory.
std::u16string WithoutTrailingSlash(std::u16string path) {
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
    return path;
}

}  // namespace

HKEY UninstallEntryRoot(InstallScope scope) {
    return scope == RUN_SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// Returns at the first failing write, so values after it are neither written nor cleaned up.
ResultCode WriteUninstallEntry(HKEY root, const std::u16string& productCode, const UninstallEntryFacts& facts) {
    if (productCode.empty()) return ERR_INVALID_PARAMETER;
    const std::vector<UninstallEntryValue> values = UninstallEntryValues(facts);
    for (const UninstallEntryValue& value : values) {
        const RegistryLocation location = EntryValue(root, productCode, value.name);
        const ResultCode rc = value.isDword ? WriteRegistryDword(&location, value.number)
                                            : WriteRegistryString(&location, value.text);
        if (rc != RESULT_OK) return rc;
    }
    // Example: when `facts` yields UninstallString and DisplayIcon only, QuietUninstallString and
    // ModifyPath are deleted here, and a value already absent is not an error.
    for (const char16_t* name : kOccasionalValues) {
        bool written = false;
        // Exact, case-sensitive comparison of each written name with the occasional one.
        for (const UninstallEntryValue& value : values) written = written || value.name == name;
        if (written) continue;
        const RegistryLocation location = EntryValue(root, productCode, name);
        const ResultCode rc = DeleteRegistryValue(&location);
        if (rc != RESULT_OK && !IsMissing(rc)) return rc;
    }
    return RESULT_OK;
}

ResultCode DeleteUninstallEntry(HKEY root, const std::u16string& productCode) {
    if (productCode.empty()) return ERR_INVALID_PARAMETER;
    const RegistryLocation location = EntryValue(root, productCode, std::u16string());
    const ResultCode rc = DeleteRegistryTree(&location);
    return IsMissing(rc) ? RESULT_OK : rc;
}

ResultCode ReadUninstallEntryVersion(HKEY root, const std::u16string& productCode, std::u16string& text) {
    if (productCode.empty()) return ERR_INVALID_PARAMETER;
    const RegistryLocation location = EntryValue(root, productCode, u"DisplayVersion");
    // `count` goes in as the buffer's capacity in characters.
    char16_t buffer[kVersionChars] = {};
    uint32_t count = kVersionChars;
    const ResultCode rc = ReadRegistryString(&location, buffer, &count);
    if (rc != RESULT_OK) return rc;
    // Forces a terminator even when the stored string filled the buffer without one.
    buffer[kVersionChars - 1] = u'\0';
    text = buffer;
    return RESULT_OK;
}

bool UninstallEntryExists(HKEY root, const std::u16string& productCode) {
    if (productCode.empty()) return false;
    const std::u16string path = UninstallEntryKeyPath(productCode);
    HKEY key = nullptr;
    // The key is opened only to test that it exists. The view argument 0 matches the key64 of 0
    // that EntryValue uses.
    if (RegOpenKeyExW(root, reinterpret_cast<const wchar_t*>(path.c_str()), 0, RegistryAccessRights(false, 0),
                      &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

ResultCode ProvideUninstaller(InstallRecord& record, const std::u16string& installDir, std::u16string& uninstaller,
                              std::u16string& how) {
    std::vector<std::u16string> paths;
    paths.reserve(record.files.size());
    for (const InstallRecordFile& file : record.files) paths.push_back(file.path);
    // An index into `paths`, which mirrors `record.files` one to one; negative when no file
    // qualifies.
    const int chosen = ChooseUninstaller(paths, installDir);
    if (chosen >= 0) {
        uninstaller = paths[static_cast<size_t>(chosen)];
        how = u"the uninstaller the run installed";
        return RESULT_OK;
    }
    const std::u16string dir = WithoutTrailingSlash(installDir);
    if (dir.empty()) {
        uninstaller.clear();
        how = u"no uninstaller: the run has no install directory";
        return RESULT_OK;
    }
    // The run installed none: the engine itself is the uninstaller.
    std::vector<wchar_t> image(32768);
    const DWORD length = GetModuleFileNameW(nullptr, image.data(), static_cast<DWORD>(image.size()));
    // A length equal to the buffer size is a truncated path; when the system reports no error
    // code, ERR_FAILED is returned instead.
    if (length == 0 || length >= image.size()) return GetLastError() ? GetLastError() : ERR_FAILED;
    const std::u16string source(reinterpret_cast<const char16_t*>(image.data()), length);
    const std::u16string target = dir + u"\\uninstall.exe";
    // A directory made here belongs to the installation as those the
    // list made do.
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(ExtendedLengthPath(dir).c_str()));
    // A plain file at that name does not count, so CreateDirectoryTree is attempted and its error
    // returned.
    const bool dirExisted = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ResultCode rc = dirExisted ? RESULT_OK : CreateDirectoryTree((dir + u"\\").c_str());
    // Started as that very file (a repair from the entry's ModifyPath),
    // the program is in place already.
    const bool inPlace = FoldRecordName(source) == FoldRecordName(target);
    if (rc == RESULT_OK && !inPlace) rc = CopyFileReplacing(source.c_str(), target.c_str(), false);
    InstallRecordFile measured;
    // The file is measured in the in-place case too, so the record always lists it.
    if (rc == RESULT_OK) rc = MeasureInstalledFile(target, measured);
    if (rc != RESULT_OK) return rc;
    measured.path = target;
    record.files.push_back(measured);
    // Only a directory made here is added, so an existing one is not claimed by this record.
    if (!dirExisted) record.directories.push_back(dir);
    uninstaller = target;
    how = u"the installer's own copy (the run installed no uninstaller)";
    return RESULT_OK;
}

std::u16string LocalInstallDate() {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    return InstallDateText(now.wYear, now.wMonth, now.wDay);
}

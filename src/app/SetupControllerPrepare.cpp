// Preparing a setup: a fresh package directory, the package extracted into
// it, the script loaded and resolved, the product's facts read.
#include "app/SetupController.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/PackageCheckTask.h"
#include "app/SetupDialog.h"
#include "app/TempNames.h"
#include "appcore/LogFile.h"
#include "package/PackageCheck.h"
#include "package/PackageResource.h"
#include "sysutil/DirectoryUtils.h"
#include "script/ScriptLanguage.h"
#include "script/ScriptTextCheck.h"
#include "sysutil/FileVersion.h"

namespace {

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

ResultCode CreateFreshPackageDir(const std::u16string& tempDir, uint32_t (*draw)(),
                                 std::u16string& created) {
    // The temporary directory itself, with any missing parent; passed as a
    // directory (trailing backslash) so that a dot in it does not matter.
    std::u16string parent = tempDir;
    if (parent.empty() || parent.back() != u'\\') parent.push_back(u'\\');
    ResultCode rc = CreateDirectoryTree(parent.c_str());
    if (rc != RESULT_OK) return rc;

    // Two installers started in the same second draw the same numbers. The
    // directory is created here, not only named, so that a directory that
    // exists already (another installer's) is never taken over.
    for (uint32_t attempt = 0; attempt < MAX_NAME_DRAWS; ++attempt) {
        std::u16string name = PackageDirName(parent, DrawNameNumber(draw));
        if (CreateDirectoryW(W(name), nullptr)) {
            created = name;
            return RESULT_OK;
        }
        DWORD error = GetLastError();
        if (!IsNameTaken(error, name)) return error != 0 ? error : ERR_FAILED;
    }
    return ERR_FAILED;
}

int SetupController::EnsurePackageDir() {
    // A directory from an earlier preparation is used again.
    if (!context.packageDir.IsEmpty() && context.packageDir.Wide()[0] != u'\0' &&
        IsDirectory(context.packageDir.Wide())) {
        return 1;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::u16string tempDir;
    if (!TemporaryDirectory(tempDir)) return 0;
    std::u16string created;
    if (CreateFreshPackageDir(tempDir, seams.drawNumber, created) != RESULT_OK) return 0;
    context.packageDir.AssignWide(created);
    return 1;
}

int SetupController::PrepareFailed(PrepareFailure failure, const std::u16string& detail) {
    prepareFailure = failure;
    prepareDetail = detail;
    LogText(u"The package cannot be prepared: " + PrepareFailureReason(failure, detail));
    return 0;
}

int SetupController::PrepareSetup(uint16_t resourceId, const char16_t* scriptPath, int selector) {
    if (!scriptPath || !scriptPath[0]) return PrepareFailed(PrepareFailure::ScriptNotLoaded);
    if (!EnsurePackageDir()) return PrepareFailed(PrepareFailure::TempDirectory);
    // The package is read where the system mapped it with the program's
    // image, for as long as the process lives: never copied, whatever its
    // size. Its check began as the process started (see WinMain).
    if (PackageCheckTask* task = PackageCheckTask::Running(resourceId)) {
        const uint8_t* data = nullptr;
        const uint8_t* record = nullptr;
        size_t size = 0, recordSize = 0;
        PackageInfo info;
        unsigned long checkMs = 0, waitedMs = 0;
        const PackageCheck check = task->Outcome(data, size, record, recordSize, info, checkMs, waitedMs);
        return UseCheckedPackage(check, data, size, info, checkMs, waitedMs, scriptPath, selector);
    }
    const uint8_t *data = nullptr, *record = nullptr;
    size_t size = 0, recordSize = 0;
    if (!MapPackageWithRecord(resourceId, data, size, record, recordSize))
        return PrepareFailed(PrepareFailure::PackageMissing);
    return PrepareSetupFromStored(data, size, record, recordSize, scriptPath, selector);
}

int SetupController::PrepareSetupFromStored(const uint8_t* data, size_t size, const uint8_t* record,
                                            size_t recordSize, const char16_t* scriptPath, int selector) {
    if (!scriptPath || !scriptPath[0]) return PrepareFailed(PrepareFailure::ScriptNotLoaded);
    if (!EnsurePackageDir()) return PrepareFailed(PrepareFailure::TempDirectory);
    // Nothing of the package is used before its bytes are known to be the
    // packer's: a damaged download installs nothing.
    const DWORD started = GetTickCount();
    PackageInfo info;
    const PackageCheck check = CheckPackage(data, size, record, recordSize, info);
    const unsigned long checkMs = GetTickCount() - started;
    return UseCheckedPackage(check, data, size, info, checkMs, checkMs, scriptPath, selector);
}

int SetupController::UseCheckedPackage(PackageCheck check, const uint8_t* data, size_t size,
                                       const PackageInfo& info, unsigned long checkMs, unsigned long waitedMs,
                                       const char16_t* scriptPath, int selector) {
    // The check's own time, and how much of it the run waited for.
    LogFormat(L"Package check: %hs (%lu bytes stored, %hs, %lu ms; waited %lu ms)", PackageCheckText(check),
              static_cast<unsigned long>(size), PackageStorageName(info.storage), checkMs, waitedMs);
    if (check != PackageCheck::Sound && check != PackageCheck::NoRecord)
        return PrepareFailed(PrepareFailure::InstallerDamaged);
    if (!package.OpenStored(data, size, info)) return PrepareFailed(PrepareFailure::PackageDamaged);
    return ExtractAndLoad(scriptPath, selector, size);
}

int SetupController::PrepareSetupFromData(const uint8_t* data, size_t size,
                                          const char16_t* scriptPath, int selector) {
    if (!scriptPath || !scriptPath[0]) return PrepareFailed(PrepareFailure::ScriptNotLoaded);
    if (!EnsurePackageDir()) return PrepareFailed(PrepareFailure::TempDirectory);
    if (!package.OpenCopy(data, size)) return PrepareFailed(PrepareFailure::PackageDamaged);
    return ExtractAndLoad(scriptPath, selector, size);
}

int SetupController::ExtractAndLoad(const char16_t* scriptPath, int selector, size_t storedSize) {
    prepareFailure = PrepareFailure::None;
    prepareDetail.clear();
    // Only what the installer reads itself now: the script and, when the
    // package has one, the wizard's logo. What else goes to the package
    // directory the runner decides from the script's lists before the first
    // action (see appcore/PackagePlan.h); what a <File> copies comes
    // straight from the package. Selector 1 leaves it at the script: the
    // lists then read every source from the disk.
    const std::u16string packageDir = context.packageDir.WideString();
    package.SetDirectory(packageDir);
    if (!package.MarkEntry(scriptPath)) return PrepareFailed(PrepareFailure::ScriptNotLoaded);
    if (selector != 1) package.MarkEntry(LOGO_BITMAP_PATH);
    if (!package.ExtractMarked()) {
        LogResult(u"Extracting the package", GetLastError());
        return PrepareFailed(PrepareFailure::PackageDamaged);
    }
    context.package = selector == 1 ? nullptr : &package;
    LogFormat(L"Package: %ls (%lu bytes, %lu entries%ls)",
              reinterpret_cast<const wchar_t*>(packageDir.c_str()), static_cast<unsigned long>(package.Size()),
              static_cast<unsigned long>(package.Listing().size()),
              selector == 1 ? L", the script only" : L"");

    // The package directory ends in a backslash and the script path starts
    // with one; the doubled backslash at the seam is accepted by the system
    // (and dropped where the path needs its long form). Paths stay UTF-16
    // throughout: the temporary directory may hold characters the ANSI code
    // page does not (a user named in Chinese on an English system).
    const std::u16string scriptFile = packageDir + scriptPath;
    if (script.LoadWide(scriptFile.c_str()) != RESULT_OK)
        return PrepareFailed(PrepareFailure::ScriptNotLoaded);
    // A script saved in another encoding than it declares would install
    // garbled names and texts.
    const int badLine = FirstLineNotInEncoding(script);
    if (badLine != 0) {
        LogFormat(L"Line %d of the script holds bytes that are not valid in the encoding it declares",
                  badLine);
        return PrepareFailed(PrepareFailure::ScriptNotLoaded);
    }

    // A folder variable that cannot be had stays undefined; Resolve then
    // reports any reference to it.
    script.SetFolderVariablesWide(packageDir.c_str());
    if (script.Resolve() != RESULT_OK) return PrepareFailed(PrepareFailure::ScriptUnresolved);

    if (script.GetString("ProductCode", context.productCode) != RESULT_OK)
        return PrepareFailed(PrepareFailure::ValueMissing, u"ProductCode");
    if (script.GetString("ProductName", context.productName) != RESULT_OK)
        return PrepareFailed(PrepareFailure::ValueMissing, u"ProductName");
    if (script.GetString("Publisher", context.publisher) != RESULT_OK)
        return PrepareFailed(PrepareFailure::ValueMissing, u"Publisher");
    EncodedString versionText;
    if (script.GetString("Version", versionText) != RESULT_OK)
        return PrepareFailed(PrepareFailure::ValueMissing, u"Version");
    FileVersion version;
    if (!ParseVersionText(versionText.Wide(), version)) {
        context.version = FileVersion();
        return PrepareFailed(PrepareFailure::VersionInvalid);
    }
    context.version = version;
    if (script.GetString("InstallDir", context.installDir) != RESULT_OK)
        return PrepareFailed(PrepareFailure::ValueMissing, u"InstallDir");
    LogText(u"Product: " + context.productName.WideString() + u" " + versionText.WideString() +
            u" by " + context.publisher.WideString() + u", into " +
            context.installDir.WideString());
    const char* language = TextLanguageName(script.Language());
    LogFormat(L"Language: %hs (the script's texts for this system)", language ? language : "none");
    return 1;
}

// Preparing a setup: a fresh package directory, the package extracted into
// it, the script loaded and resolved, the product's facts read.
#include "app/SetupController.h"

#include <vector>

#include "app/PackageCheckTask.h"
#include "app/SetupDialog.h"
#include "app/TempNames.h"
#include "appcore/LogFile.h"
#include "package/PackageCheck.h"
#include "package/PackageResource.h"
#include "sysutil/DirectoryUtils.h"
#include "script/ScriptLanguage.h"
#include "sysutil/FileVersion.h"
#include "sysutil/TemporaryItems.h"

// Returns the first failure: if the directory tree cannot be created, no package directory is
// made; otherwise CreateTemporaryItem makes a new directory under the parent, named from
// PackageDirName and the draw function, and fills created.
ResultCode CreateFreshPackageDir(const std::u16string& tempDir, uint32_t (*draw)(),
                                 std::u16string& created) {
    // The temporary directory itself, with any missing parent; passed as a
    // directory (trailing backslash) so that a dot in it does not matter.
    std::u16string parent = tempDir;
    // For example, "C:\Temp" becomes "C:\Temp\" and "C:\Temp\" stays as it is. An empty path
    // becomes "\".
    if (parent.empty() || parent.back() != u'\\') parent.push_back(u'\\');
    ResultCode rc = CreateDirectoryTree(parent.c_str());
    if (rc != RESULT_OK) return rc;
    return CreateTemporaryItem(TemporaryItemKind::Directory, parent, PackageDirName, draw, created);
}

// Returns 0 when no temporary directory is found or the session cannot make its directory. On
// success, context.packageDir mirrors the session's directory. While a run is active, the earlier
// directory is kept and EnsureDirectory is still called.
int SetupController::EnsurePackageDir() {
    // Each preparation extracts into a directory of its own: files are
    // written fail-if-exists, so a second one cannot reuse the first's.
    if (!session.Directory().empty() && !IsRunning()) {
        // context.package may point at session.Content(), so it is cleared before the session's
        // directory and content go.
        context.package = nullptr;
        session.Remove();
    }
    std::u16string tempDir;
    if (!TemporaryDirectory(tempDir)) return 0;
    if (!session.EnsureDirectory(tempDir, seams.drawNumber)) return 0;
    context.packageDir.AssignWide(session.Directory());
    return 1;
}

void SetupController::SweepStaleItemsOnce() {
    // A function-level static: the sweep happens at most once per process, however many
    // controllers or preparations there are.
    static bool swept = false;
    if (swept) return;
    swept = true;
    PackageSession::SweepStaleItems();
}

// Always returns 0 so that callers can return it directly. The failure and its detail stay in
// prepareFailure and prepareDetail until ExtractAndLoad resets them.
int SetupController::PrepareFailed(PrepareFailure failure, const std::u16string& detail) {
    prepareFailure = failure;
    prepareDetail = detail;
    LogText(u"The package cannot be prepared: " + PrepareFailureReason(failure, detail));
    return 0;
}

// There are two paths. A check task already running for this resource supplies its outcome and
// times. Otherwise the resource is mapped here and checked synchronously by
// PrepareSetupFromStored, which repeats the script and directory steps so that it can also be
// called on its own.
int SetupController::PrepareSetup(uint16_t resourceId, const char16_t* scriptPath, int selector) {
    if (!scriptPath || !scriptPath[0]) return PrepareFailed(PrepareFailure::ScriptNotLoaded);
    SweepStaleItemsOnce();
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
        // waitedMs is the time this call spent waiting for the task's outcome, which can be less
        // than checkMs when the check ran ahead.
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
    // Unsigned subtraction gives the right elapsed milliseconds even if GetTickCount wrapped
    // during the check.
    const unsigned long checkMs = GetTickCount() - started;
    // The check ran inline, so the whole check time was waited for: checkMs is passed as both
    // values.
    return UseCheckedPackage(check, data, size, info, checkMs, checkMs, scriptPath, selector);
}

int SetupController::UseCheckedPackage(PackageCheck check, const uint8_t* data, size_t size,
                                       const PackageInfo& info, unsigned long checkMs, unsigned long waitedMs,
                                       const char16_t* scriptPath, int selector) {
    // The check's own time, and how much of it the run waited for.
    LogFormat(L"Package check: %hs (%lu bytes stored, %hs, %lu ms; waited %lu ms)", PackageCheckText(check),
              static_cast<unsigned long>(size), PackageStorageName(info.storage), checkMs, waitedMs);
    // Only the outcomes Sound and NoRecord go on. Every other outcome ends the preparation as
    // InstallerDamaged before the session opens any byte.
    if (check != PackageCheck::Sound && check != PackageCheck::NoRecord)
        return PrepareFailed(PrepareFailure::InstallerDamaged);
    // A package that passed the check but cannot be opened is reported as PackageDamaged, not
    // InstallerDamaged.
    if (!session.OpenStored(data, size, info)) return PrepareFailed(PrepareFailure::PackageDamaged);
    return ExtractAndLoad(scriptPath, selector, size);
}

int SetupController::PrepareSetupFromData(const uint8_t* data, size_t size,
                                          const char16_t* scriptPath, int selector) {
    if (!scriptPath || !scriptPath[0]) return PrepareFailed(PrepareFailure::ScriptNotLoaded);
    if (!EnsurePackageDir()) return PrepareFailed(PrepareFailure::TempDirectory);
    // This path has no CheckPackage step: the caller's bytes go straight to session.OpenCopy.
    if (!session.OpenCopy(data, size)) return PrepareFailed(PrepareFailure::PackageDamaged);
    return ExtractAndLoad(scriptPath, selector, size);
}

int SetupController::ExtractAndLoad(const char16_t* scriptPath, int selector, size_t storedSize) {
    // The failure state is cleared first, so a preparation that succeeds after an earlier failed
    // one leaves no stale reason behind.
    prepareFailure = PrepareFailure::None;
    prepareDetail.clear();
    const std::u16string packageDir = session.Directory();
    const PrepareFailure loaded = session.ExtractAndLoadScript(script, scriptPath, selector);
    if (loaded != PrepareFailure::None) return PrepareFailed(loaded);
    const PackageContent& package = session.Content();
    // With selector 1, logged as "the script only", the context gets no package content. Any other
    // selector points it at the session's content.
    context.package = selector == 1 ? nullptr : &session.Content();
    LogFormat(L"Package: %ls (%lu bytes, %lu entries%ls)",
              reinterpret_cast<const wchar_t*>(packageDir.c_str()), static_cast<unsigned long>(package.Size()),
              static_cast<unsigned long>(package.Listing().size()),
              selector == 1 ? L", the script only" : L"");

    // The values are read in a fixed order. The first one missing ends the preparation, and its
    // name is the failure's detail.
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
    // Keeps InstallDir as the script gave it, taken before DecideInstallShape runs.
    scriptInstallDir = context.installDir.WideString();
    // This failure does not go through PrepareFailed, so prepareFailure stays None unless
    // DecideInstallShape records something itself.
    if (!DecideInstallShape()) return 0;
    LogText(u"Product: " + context.productName.WideString() + u" " + versionText.WideString() +
            u" by " + context.publisher.WideString() + u", into " +
            context.installDir.WideString());
    LogFormat(L"Language: %hs (the script's texts for this system)", script.TextLanguage().c_str());
    return 1;
}

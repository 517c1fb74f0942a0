// The runs of the main list: each inside a transaction that either
// completes (the install record written, what an upgrade dropped removed,
// the backups let go) or is rolled back, so that every run ends with the
// product installed or the machine as it was; and the verification of an
// installed product against its record.
#include "app/SetupController.h"

#include <memory>
#include <string>
#include <vector>

#include "app/InstallRecordStore.h"
#include "app/RunningScope.h"
#include "app/Transaction.h"
#include "app/UninstallEntryStore.h"
#include "appcore/LogFile.h"
#include "appcore/InstallRecord.h"
#include "appcore/VersionPolicy.h"
#include "sysutil/FreeSpace.h"

namespace {

// The rollback reports through the run's callback, in its own phase.
class RollbackReport {
public:
    RollbackReport(ProgressCallback callback, PropertyBag* bag, ResultCode why)
        : callback_(callback), bag_(bag) {
        progress_.phase = PROGRESS_PHASE_ROLLBACK;
        progress_.result = why;
        progress_.name.AssignAnsi("Rollback");
    }
    void Report(uint32_t done, uint32_t total) {
        if (!callback_) return;
        progress_.done = done;
        progress_.total = total;
        callback_(&progress_, bag_);
    }

private:
    ProgressCallback callback_;
    PropertyBag* bag_;
    ActionProgress progress_;
};

// The name the run's journal is kept under: the product code, which every
// prepared script has; a controller given a script without one (a test's)
// still runs inside a transaction of its own.
std::u16string JournalName(const std::u16string& productCode) {
    return productCode.empty() ? std::u16string(u"(no product code)") : productCode;
}

bool InstallsProduct(int32_t mode) {
    return mode == RUN_MODE_INSTALL || mode == RUN_MODE_REPAIR || mode == RUN_MODE_UPGRADE;
}

std::u16string VersionText(const FileVersion& version) {
    std::u16string text;
    for (uint32_t part : {version.major, version.minor, version.build, version.revision}) {
        if (!text.empty()) text += u'.';
        for (char c : std::to_string(part)) text += static_cast<char16_t>(c);
    }
    return text;
}

}  // namespace

int SetupController::RunActionList(ProgressCallback callback, PropertyBag* bag) {
    RunningScope running(runningLists, restartNeeded);
    // A verification changes nothing and needs no rights beyond reading.
    if (context.mode == RUN_MODE_VERIFY) {
        const ResultCode verified = VerifyInstallation();
        lastRunResult = verified;
        return verified == RESULT_OK ? 1 : 0;
    }
    // What is installed decides before anything changes (or is asked).
    const ResultCode allowed = ApplyVersionPolicy();
    if (allowed != RESULT_OK) {
        lastRunResult = allowed;
        return 0;
    }
    // A per-user run changes only what its user owns: it needs no rights
    // beyond theirs.
    const int admin = seams.isAdministrator ? seams.isAdministrator() : IsAdministrator();
    if (context.scope == RUN_SCOPE_MACHINE && !admin) {
        ShowNoAdminBox();
        lastRunResult = ERR_FAILED;
        return 0;
    }
    if (context.mode == RUN_MODE_REPAIR) {
        const ResultCode repairable = CheckRepairable();
        if (repairable != RESULT_OK) {
            lastRunResult = repairable;
            return 0;
        }
    }
    // The uninstaller's copy moves the launcher's image out of the way
    // first, when its marks allow it.
    if (context.mode == RUN_MODE_UNINSTALL &&
        handover.ParkLauncher(context.productCode.WideString(), context.scope) != RESULT_OK) {
        lastRunResult = ERR_FAILED;
        return 0;
    }
    ActionRunner runner(script, factory, context, stopRequested);
    ResultCode rc = runner.PrepareMainList();
    if (rc == RESULT_OK && InstallsProduct(context.mode)) rc = CheckSpaceFor(runner);
    if (rc == RESULT_OK) rc = RunInTransaction(runner, callback, bag);
    lastRunResult = rc;
    if (context.mode == RUN_MODE_UNINSTALL) handover.AfterList(rc);
    return rc == RESULT_OK ? 1 : 0;
}

ResultCode SetupController::RunInTransaction(ActionRunner& runner, ProgressCallback callback,
                                             PropertyBag* bag) {
    const std::u16string product = context.productCode.WideString();
    std::unique_ptr<Transaction> transaction;
    ResultCode rc = Transaction::Open(JournalName(product), context.scope, transaction);
    if (rc == ERR_FAILED) {
        // An interrupted run waits to be rolled back: the start does that
        // (AcquireInstance), a controller that did not claim the instance
        // does it here, before anything of the product is read.
        uint32_t recovered = 0;
        if (RecoverInterruptedRun(JournalName(product), recovered) == RESULT_OK)
            rc = Transaction::Open(JournalName(product), context.scope, transaction);
    }
    if (rc != RESULT_OK) {
        // Without a journal nothing could be undone: nothing is changed.
        LogResult(u"Opening the run's journal", rc);
        return rc;
    }
    InstallRecord previous;
    const bool hadRecord = !product.empty() && ReadInstallRecord(product, context.scope, previous) == RESULT_OK;
    rc = runner.RunPreparedList(callback, bag);
    if (rc == RESULT_OK) rc = CompleteInstallation(*transaction, hadRecord ? &previous : nullptr);
    if (rc != RESULT_OK) {
        // A failed step that ended the run is why, not the abort it caused.
        const ResultCode why = rc == ERR_CANCELLED && runner.StepFailure() != RESULT_OK ? runner.StepFailure() : rc;
        LogResult(u"The run did not complete; its changes are undone", why);
        RollbackReport report(callback, bag, rc);
        report.Report(0, static_cast<uint32_t>(transaction->Records().size()));
        const ResultCode undone =
            transaction->Rollback([&report](uint32_t done, uint32_t total) { report.Report(done, total); });
        if (undone != RESULT_OK) LogResult(u"Not every change could be undone", undone);
        return rc;
    }
    // The commit is the run's last step: from here on it stands, whatever
    // the letting go of its backups answers.
    const ResultCode committed = transaction->Commit();
    if (committed != RESULT_OK) LogResult(u"Letting go of the run's backups", committed);
    return RESULT_OK;
}

ResultCode SetupController::CompleteInstallation(Transaction& transaction, const InstallRecord* previous) {
    const std::u16string product = context.productCode.WideString();
    // The record is kept under the product code: without one there is
    // nothing to keep it under.
    if (product.empty()) return RESULT_OK;
    if (context.mode == RUN_MODE_UNINSTALL) {
        // What the uninstall list left of what the installs put here goes
        // too; nothing else is touched. The entry goes last, whatever the
        // list did with it.
        ResultCode rc = RESULT_OK;
        if (previous) {
            rc = RemoveRecordedItems(*previous);
            if (rc == RESULT_OK) rc = DeleteInstallRecord(product, context.scope);
        }
        if (rc == RESULT_OK) rc = DeleteUninstallEntry(UninstallEntryRoot(context.scope), product);
        if (rc != RESULT_OK) LogResult(u"Removing what the installation left", rc);
        return rc;
    }
    InstallRecord current;
    ResultCode rc = BuildInstallRecordOfRun(transaction.Records(), previous, context.version,
                                            context.installDir.WideString(), current);
    if (rc != RESULT_OK) {
        LogResult(u"Recording what the run installed", rc);
        return rc;
    }
    // The uninstaller is part of what this run installs: an upgrade must
    // not take away the one the earlier version got.
    std::u16string uninstaller, how;
    rc = ProvideUninstaller(current, context.installDir.WideString(), uninstaller, how);
    if (rc != RESULT_OK) {
        LogResult(u"Putting the uninstaller into the install directory", rc);
        return rc;
    }
    LogText(uninstaller.empty() ? u"Uninstaller: " + how : u"Uninstaller: " + uninstaller + u" (" + how + u")");
    // An upgrade takes away what the earlier version installed and this
    // one does not; the entry is written after that, so that values an
    // earlier script wrote into it and this one does not are written
    // again.
    if (previous) rc = RemoveDroppedItems(*previous, current);
    if (rc == RESULT_OK) rc = WriteEngineUninstallEntry(current, uninstaller);
    if (rc == RESULT_OK) rc = WriteInstallRecord(product, context.scope, current);
    if (rc != RESULT_OK) LogResult(u"Recording what the run installed", rc);
    return rc;
}

ResultCode SetupController::WriteEngineUninstallEntry(const InstallRecord& current, const std::u16string& uninstaller) {
    UninstallEntryFacts facts;
    facts.productName = context.productName.WideString();
    facts.publisher = context.publisher.WideString();
    EncodedString text;
    facts.versionText = script.GetString("Version", text) == RESULT_OK ? text.WideString() : VersionText(context.version);
    facts.installDir = context.installDir.WideString();
    facts.uninstaller = uninstaller;
    EncodedString icon;
    if (script.GetString("DisplayIcon", icon) == RESULT_OK) facts.displayIcon = icon.WideString();
    facts.allowRepair = script.GetBool("AllowRepair", 0) == 1;
    for (const InstallRecordFile& file : current.files) facts.installedBytes += file.size;
    facts.installDate = LocalInstallDate();
    const HKEY root = UninstallEntryRoot(context.scope);
    const std::u16string product = context.productCode.WideString();
    const ResultCode rc = WriteUninstallEntry(root, product, facts);
    const std::u16string where = (root == HKEY_CURRENT_USER ? u"HKEY_CURRENT_USER\\" : u"HKEY_LOCAL_MACHINE\\") +
                                 UninstallEntryKeyPath(product);
    if (rc != RESULT_OK) {
        LogResult(u"Writing the uninstall entry " + where, rc);
        return rc;
    }
    LogFormat(L"Uninstall entry written: %ls (%u KiB, repair %ls)", reinterpret_cast<const wchar_t*>(where.c_str()),
              static_cast<unsigned>(EstimatedSizeKiB(facts.installedBytes)),
              facts.allowRepair && !uninstaller.empty() ? L"allowed" : L"not offered");
    return RESULT_OK;
}

ResultCode SetupController::ApplyVersionPolicy() {
    const int32_t mode = context.mode;
    if (context.productCode.IsEmpty() ||
        (mode != RUN_MODE_INSTALL && mode != RUN_MODE_UPGRADE && mode != RUN_MODE_UNINSTALL))
        return RESULT_OK;
    const std::u16string package = VersionText(context.version);
    VersionPolicyInput input;
    input.mode = mode;
    input.silent = IsSilent() != 0;
    input.allowDowngrade = switches.allowDowngrade;
    std::u16string installedText = u"none";
    if (mode == RUN_MODE_UNINSTALL) {
        // Any trace of an installation counts: the uninstall removes what
        // there is.
        input.installed = IsProductInstalled() ? INSTALL_STATE_SAME : INSTALL_STATE_NOT_INSTALLED;
    } else {
        bool found = false;
        FileVersion installed;
        std::u16string source;
        if (!ReadInstalledVersion(found, installed, source)) {
            LogText(u"The installed version cannot be read from the uninstall entry: taken as none");
        } else if (found) {
            installedText = VersionText(installed) + u" (" + source + u")";
            input.installed = ClassifyInstalledVersion(installed, context.version);
        }
        LogText(u"Installed version: " + installedText + u"; this installer: " + package);
    }
    switch (DecideVersionPolicy(input)) {
    case VersionDecision::Install: return RESULT_OK;
    case VersionDecision::Repair:
        LogText(u"Version " + package + u" is installed already: this install repairs it");
        return RESULT_OK;
    case VersionDecision::Downgrade:
        LogText(input.silent ? u"A newer version is installed; /ALLOWDOWNGRADE: it is replaced by " + package
                             : u"A newer version is installed; the user chose to install " + package);
        return RESULT_OK;
    case VersionDecision::NotInstalled:
        LogText(mode == RUN_MODE_UNINSTALL ? std::u16string(u"The product is not installed: there is nothing to uninstall")
                                           : u"/UPGRADE needs an installed version: the product is not installed");
        return ERR_PRODUCT_NOT_INSTALLED;
    case VersionDecision::VersionDiffers:
        LogText(mode == RUN_MODE_UPGRADE
                    ? u"/UPGRADE installs only over an older version: " + installedText +
                          u" is installed, this installer has " + package
                    : u"A newer version is installed: " + installedText + u"; this installer has " + package +
                          u". Nothing is changed (/ALLOWDOWNGRADE installs it)");
        return ERR_PRODUCT_VERSION_DIFFERS;
    }
    return RESULT_OK;
}

ResultCode SetupController::CheckSpaceFor(ActionRunner& runner) {
    std::vector<PlannedWrite> writes;
    runner.PlanMainListWrites(writes);
    std::u16string failure;
    const ResultCode rc = CheckFreeSpace(writes, failure);
    if (rc != RESULT_OK) {
        // Found before the first change: nothing was written.
        LogText(u"Not enough free space: " + failure);
    }
    return rc;
}

ResultCode SetupController::CheckRepairable() {
    InstallRecord record;
    const ResultCode read = ReadInstallRecord(context.productCode.WideString(), context.scope, record);
    if (read == RESULT_OK) {
        if (CompareVersions(record.version, context.version) == 0) return RESULT_OK;
        LogText(u"A repair needs the installed version: " + VersionText(record.version) +
                u" is installed, this installer has " + VersionText(context.version));
        return ERR_PRODUCT_VERSION_DIFFERS;
    }
    // A product installed before the record existed: its uninstall entry
    // tells the version.
    InstallState state = INSTALL_STATE_NOT_INSTALLED;
    if (CheckInstalledVersion(&state) && state == INSTALL_STATE_SAME) return RESULT_OK;
    if (state == INSTALL_STATE_NOT_INSTALLED) {
        LogText(u"The product is not installed: there is nothing to repair");
        return ERR_PRODUCT_NOT_INSTALLED;
    }
    LogText(u"A repair needs the installed version, and another one is installed");
    return ERR_PRODUCT_VERSION_DIFFERS;
}

ResultCode SetupController::VerifyInstallation() {
    InstallRecord record;
    const ResultCode read = ReadInstallRecord(context.productCode.WideString(), context.scope, record);
    if (read != RESULT_OK) {
        LogText(u"The product has no install record: there is nothing to verify");
        return ERR_PRODUCT_NOT_INSTALLED;
    }
    std::vector<std::u16string> differences;
    const uint32_t count = VerifyInstallRecord(record, differences);
    for (const std::u16string& difference : differences) LogText(u"Verify: " + difference);
    if (count == 0) {
        LogText(u"Verify: the installation matches its record");
        return RESULT_OK;
    }
    LogFormat(L"Verify: %u differences from the install record", static_cast<unsigned>(count));
    return ERR_FAILED;
}

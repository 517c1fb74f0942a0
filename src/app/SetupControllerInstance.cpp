// The single-instance mutex and what is installed of the product.
#include "app/SetupController.h"

#include "app/InstallRecordStore.h"
#include "app/Transaction.h"
#include "app/UninstallEntryStore.h"
#include "runtime/Runtime.h"

int SetupController::AcquireInstance(const char* key) {
    if (!key || !key[0]) key = context.productCode.Ansi();

    char name[MAX_PATH] = {};
    if (QualifyObjectName(key, "\\Mutex", name, sizeof(name)) != RESULT_OK) return 0;

    // The mutex only marks that an instance runs; see InstanceGuard.
    if (!instance.Acquire(name)) return 0;
    // Whatever this start does, a run of the product that was interrupted
    // (killed, or the machine lost its power) is rolled back first, while
    // no other instance can start one.
    if (!context.productCode.IsEmpty()) {
        uint32_t undone = 0;
        RecoverInterruptedRun(context.productCode.WideString(), undone);
    }
    return 1;
}

int SetupController::ReadInstalledVersion(bool& found, FileVersion& version, std::u16string& source) {
    const std::u16string product = context.productCode.WideString();
    if (product.empty()) return 0;
    // The record is written by this engine at the end of every install:
    // its version is the one that went in, whatever a script put into
    // the entry.
    InstallRecord record;
    if (ReadInstallRecord(product, context.scope, record) == RESULT_OK) {
        found = true;
        version = record.version;
        source = u"the install record";
        return 1;
    }
    const HKEY root = UninstallEntryRoot(context.scope);
    std::u16string text;
    const ResultCode rc = ReadUninstallEntryVersion(root, product, text);
    if (rc == ERROR_FILE_NOT_FOUND) {
        found = false;
        version = FileVersion();
        source.clear();
        return 1;
    }
    if (rc != RESULT_OK) return 0;
    found = true;
    // A text that does not parse counts as 0.0.0.0.
    version = FileVersion();
    ParseVersionText(text.c_str(), version);
    source = root == HKEY_CURRENT_USER ? u"the per-user uninstall entry" : u"the uninstall entry";
    return 1;
}

int SetupController::CheckInstalledVersion(InstallState* state) {
    if (!state) return 0;
    bool found = false;
    FileVersion installed;
    std::u16string source;
    if (!ReadInstalledVersion(found, installed, source)) return 0;
    if (!found) {
        *state = INSTALL_STATE_NOT_INSTALLED;
        return 1;
    }
    *state = ClassifyInstalledVersion(installed, context.version);
    return 1;
}

bool SetupController::IsProductInstalled() {
    const std::u16string product = context.productCode.WideString();
    if (product.empty()) return false;
    InstallRecord record;
    return ReadInstallRecord(product, RUN_SCOPE_MACHINE, record) == RESULT_OK ||
           ReadInstallRecord(product, RUN_SCOPE_USER, record) == RESULT_OK ||
           UninstallEntryExists(HKEY_LOCAL_MACHINE, product) || UninstallEntryExists(HKEY_CURRENT_USER, product);
}

// Clean-up at the end of a setup: the mutex, the package directory and, for
// the temporary uninstaller copy, the copy itself (see UninstallerCopy).
#include "app/SetupController.h"

#include "app/UninstallerCopy.h"
#include "appcore/LogFile.h"

void SetupController::Cleanup() {
    instance.Release();
    // An action still running may be reading from the package directory
    // (a source file, a .reg file to import): it stays until the run is
    // over. Locked files are left to the next restart; the result does not
    // matter to anyone here.
    if (!IsRunning()) {
        context.package = nullptr;
        session.Remove();
    }
    // Only the uninstaller's own temporary copy goes (see UninstallerHandover),
    // and its deletion is started once: the clean-up runs at the end of the
    // run and again as the controller goes.
    if (context.mode == RUN_MODE_UNINSTALL) {
        handover.DeleteOwnFileOnce(seams.selfDelete ? seams.selfDelete : &::SelfDelete);
    }
}

void SetupController::OpenDefaultLog() {
    // Also after a /LOG that could not be opened: the default log then
    // holds the run, and says where the asked-for one could not go.
    if (ProcessLog().Attached()) return;
    std::u16string opened;
    OpenDefaultLogFile(context.productName.WideString(), LogStartTime(), opened);
}

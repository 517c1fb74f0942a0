// Making, starting and finally deleting the temporary uninstaller copy.
#include "app/UninstallerCopy.h"

#include <windows.h>

#include <vector>

#include "appcore/CommandLine.h"
#include "app/TempNames.h"
#include "app/UninstallerHandoff.h"
#include "appcore/LogFile.h"
#include "appcore/UnattendedSwitches.h"
#include "appcore/TemporaryNames.h"
#include "sysutil/FileUtils.h"
#include "sysutil/Handles.h"
#include "sysutil/ProcessUtils.h"
#include "sysutil/TemporaryItems.h"

namespace {

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

ResultCode ReserveUninstallerCopyName(const std::u16string& tempDir, uint32_t (*draw)(),
                                      std::u16string& reserved) {
    return CreateTemporaryItem(TemporaryItemKind::File, tempDir, UninstallerCopyName, draw, reserved);
}

int RelaunchUninstaller(bool silent, uint32_t (*draw)(), const std::u16string& logPath,
                        uint32_t& exitCode) {
    std::u16string temp;
    if (!TemporaryDirectory(temp)) return 0;
    std::u16string module = ModulePath();
    if (module.empty()) return 0;

    // The copy goes to a name that no other installer holds: the name is
    // claimed by creating the file before the copy replaces it. A second
    // name is claimed as the parking place of this program's own image
    // (see UninstallerHandoff).
    std::u16string target;
    if (ReserveUninstallerCopyName(temp, draw, target) != 0) return 0;
    if (CopyFileReplacing(module.c_str(), target.c_str(), false) != 0) {
        DeleteFileW(W(target));
        return 0;
    }
    std::u16string parking;
    if (ReserveUninstallerCopyName(temp, draw, parking) != 0) {
        DeleteFileW(W(target));
        return 0;
    }

    LogText(u"Starting the uninstaller's temporary copy " + target);
    const std::u16string parameters = CopyParameters(silent, logPath, target, module, parking);
    const ResultCode rc = RunAndWait(target, parameters, silent, exitCode);
    if (rc != RESULT_OK) {
        LogResult(u"The temporary copy could not be started", rc);
        // A copy that never ran would stay in the temporary directory.
        DeleteFileW(W(target));
        DeleteFileW(W(parking));
        return 0;
    }
    LogFormat(L"The uninstaller passes on exit code %lu (%ls)", static_cast<unsigned long>(exitCode),
              reinterpret_cast<const wchar_t*>(ExitCodeMeaning(exitCode)));

    // The copy's process has ended: its file can go now (its own deletion
    // command may be quicker; either way it is gone).
    RemoveEndedProgram(target);
    // The parking place holds this program's image when the copy moved it
    // there, else only the empty reservation. An image that is running
    // cannot be deleted: the command interpreter does it once this process
    // has ended.
    if (!DeleteFileW(W(parking)) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        DeleteAfterExit(parking);
    }
    return 1;
}

int SelfDelete() {
    const std::u16string module = ModulePath();
    if (module.empty()) return 0;
    return DeleteAfterExit(module) ? 1 : 0;
}

// The controller's reading of its own command line and module path; the
// decisions over them are in appcore/CommandLine.
#include "appcore/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <ctime>

#include "app/SetupController.h"
#include "sysutil/FileUtils.h"
#include "sysutil/ProcessUtils.h"


namespace {

std::u16string ModulePath() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(path), n);
}

// The arguments after the program path; none when the command line cannot
// be split.
std::vector<std::u16string> CommandLineArguments() {
    std::vector<std::u16string> arguments;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    LocalFree(argv);
    return arguments;
}

}  // namespace

int SetupController::HandleCmdLine(int* skipDialog) {
    int ignored = 0;
    if (skipDialog == nullptr) skipDialog = &ignored;
    *skipDialog = 0;
    SetSilent(0);
    SetRunMode(RUN_MODE_UNSET);

    CommandLineSwitches switches = ReadSwitches(CommandLineArguments());
    SetSilent(switches.silent ? 1 : 0);
    // A mode switch decides alone; only without one does the file name count.
    SetRunMode(switches.runMode != RUN_MODE_UNSET ? switches.runMode
                                                  : ChooseRunMode(switches, ModulePath()));
    if (GetRunMode() != RUN_MODE_UNINSTALLER) return 1;

    *skipDialog = 1;
    return RelaunchUninstaller();
}

int SetupController::RelaunchUninstaller() {
    srand(static_cast<unsigned>(time(nullptr)));

    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return 0;
    std::u16string module = ModulePath();
    if (module.empty()) return 0;

    // The copy goes to a name that no other installer holds: the name is
    // claimed by creating the file before the copy replaces it.
    std::u16string target;
    if (ReserveUninstallerCopyName(std::u16string(reinterpret_cast<const char16_t*>(temp), n),
                                   seams.drawNumber, target) != 0)
        return 0;
    if (CopyFileReplacing(module.c_str(), target.c_str(), false) != 0) {
        DeleteFileW(reinterpret_cast<const wchar_t*>(target.c_str()));
        return 0;
    }

    std::u16string parameters = RelaunchParameters(IsSilent() != 0);
    if (LaunchProcess(target.c_str(), parameters.c_str(), IsSilent() != 0, 0) != 0) {
        // A copy that never ran would stay in the temporary directory.
        DeleteFileW(reinterpret_cast<const wchar_t*>(target.c_str()));
        return 0;
    }
    return 1;
}

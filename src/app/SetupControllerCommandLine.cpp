// The controller reads the program's command line and, started as the
// installed uninstaller, hands over to a temporary copy of itself.
#include "app/SetupController.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "appcore/CommandLine.h"
#include "app/TempNames.h"
#include "appcore/LogFile.h"

namespace {

// The system's split of a command line, the program path first; nothing
// when it cannot be split.
std::vector<std::u16string> SystemSplit(const std::u16string& commandLine) {
    std::vector<std::u16string> arguments;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(commandLine.c_str()), &count);
    if (argv == nullptr) return arguments;
    for (int i = 0; i < count; ++i)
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

    // The raw line, not only its split: "/D=" takes the rest of it.
    const std::vector<std::u16string> arguments =
        CommandLineArguments(reinterpret_cast<const char16_t*>(GetCommandLineW()), &SystemSplit);
    switches = ReadSwitches(arguments);
    unattended = ReadUnattendedSwitches(arguments);
    SetSilent(switches.silent ? 1 : 0);
    if (!unattended.logPath.empty() && !OpenLogFile(unattended.logPath)) {
        // The run goes on. The line waits for the default log, which then
        // says where the asked-for one could not go; the debugger hears it
        // too, in case no file can be written at all.
        const DWORD error = GetLastError();
        const std::u16string text = u"The log cannot be written to " + unattended.logPath;
        OutputDebugStringW(reinterpret_cast<const wchar_t*>((text + u"\n").c_str()));
        LogResult(text, static_cast<ResultCode>(error));
    }
    const std::u16string module = ModulePath();
    // A mode switch decides alone; only without one does the file name count.
    SetRunMode(switches.runMode != RUN_MODE_UNSET ? switches.runMode
                                                  : ChooseRunMode(switches, module));

    // A verification asks nobody anything: it is for scripts and tools.
    if (GetRunMode() == RUN_MODE_VERIFY) SetSilent(1);
    handover.ReadMarks(unattended, module, GetRunMode() == RUN_MODE_UNINSTALL);

    // A command line that cannot be used does nothing at all: no help, no
    // uninstaller copy, no package. The entry tells the user which argument.
    if (switches.problem != ArgumentProblem::None) {
        LogText(CommandLineProblemText(switches));
        *skipDialog = 1;
        return 1;
    }
    if (unattended.help) {
        *skipDialog = 1;
        return 1;
    }
    if (GetRunMode() != RUN_MODE_UNINSTALLER) return 1;

    *skipDialog = 1;
    return RelaunchUninstaller();
}

// Making, starting and finally deleting the temporary uninstaller copy.
#include "app/UninstallerCopy.h"

#include <windows.h>

#include <vector>

#include "appcore/CommandLine.h"
#include "app/TempNames.h"
#include "app/UninstallerHandoff.h"
#include "appcore/HandoverRules.h"
#include "appcore/LogFile.h"
#include "appcore/UnattendedSwitches.h"
#include "appcore/TemporaryNames.h"
#include "sysutil/Handles.h"
#include "sysutil/ProcessUtils.h"
#include "sysutil/TemporaryItems.h"

namespace {

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Writes the bytes of `source` into the reserved, empty file `target`. The
// reservation is opened as it is (never replaced, so it keeps the protected
// descriptor it was made with, and a link at its name is not followed) and
// written through the one handle; nothing is copied beside it. 0 or the
// system's error.
ResultCode CopyImageInto(const std::u16string& source, const std::u16string& target) {
    UniqueHandle in(CreateFileW(W(source), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return GetLastError();
    UniqueHandle out(CreateFileW(W(target), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!out) return GetLastError();
    static const DWORD kChunk = 64 * 1024;
    std::vector<char> buffer(kChunk);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in.Get(), buffer.data(), kChunk, &read, nullptr)) return GetLastError();
        if (read == 0) break;
        DWORD written = 0;
        if (!WriteFile(out.Get(), buffer.data(), read, &written, nullptr)) return GetLastError();
        if (written != read) return ERROR_WRITE_FAULT;
    }
    return RESULT_OK;
}

}  // namespace

ResultCode ReserveUninstallerCopyName(const std::u16string& tempDir, uint32_t (*draw)(),
                                      std::u16string& reserved) {
    return CreateTemporaryItem(TemporaryItemKind::File, tempDir, UninstallerCopyName, draw, reserved);
}

int RelaunchUninstaller(CopyDisplay display, uint32_t (*draw)(), const std::u16string& logPath,
                        uint32_t& exitCode) {
    std::u16string temp;
    if (!TemporaryDirectory(temp)) return 0;
    std::u16string module = ModulePath();
    if (module.empty()) return 0;

    // The copy goes to a name that no other installer holds: the name is
    // claimed by creating the file, and the copy is written into it. A second
    // name is claimed as the parking place of this program's own image
    // (see UninstallerHandoff).
    std::u16string target;
    if (ReserveUninstallerCopyName(temp, draw, target) != 0) return 0;
    if (CopyImageInto(module, target) != RESULT_OK) {
        DeleteFileW(W(target));
        return 0;
    }
    std::u16string parking;
    if (ReserveUninstallerCopyName(temp, draw, parking) != 0) {
        DeleteFileW(W(target));
        return 0;
    }

    // The copy reports how the uninstallation ended through a pipe whose
    // write end it inherits; this process keeps the read end only.
    UniqueHandle reportRead, reportWrite;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(reportRead.Receive(), reportWrite.Receive(), &inheritable, 0) ||
        !SetHandleInformation(reportRead.Get(), HANDLE_FLAG_INHERIT, 0)) {
        LogResult(u"The pipe for the copy's report cannot be made", GetLastError());
        DeleteFileW(W(target));
        DeleteFileW(W(parking));
        return 0;
    }

    LogText(u"Starting the uninstaller's temporary copy " + target);
    const uint32_t reportHandle =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reportWrite.Get()));
    const std::u16string parameters =
        CopyParameters(display, logPath, target, module, parking, reportHandle);
    uint32_t processCode = 0;
    const ResultCode rc =
        RunAndWait(target, parameters, display == CopyDisplay::Silent, reportWrite.Get(), processCode);
    reportWrite.Reset();
    if (rc != RESULT_OK) {
        LogResult(u"The temporary copy could not be started", rc);
        // A copy that never ran would stay in the temporary directory.
        DeleteFileW(W(target));
        DeleteFileW(W(parking));
        return 0;
    }

    // The copy's report counts, not its process's exit code: the system
    // gives one also for a copy that was killed part-way (Wine gives 0).
    uint32_t reportedCode = 0;
    const bool reported = ReadCompletion(reportRead.Get(), reportedCode);
    const LauncherEnd end = DecideLauncherEnd(reported, reportedCode);
    if (end.copyVanished) {
        LogFormat(L"The temporary copy ended (exit code %lu) without reporting the end of the "
                  L"uninstallation: it was stopped part-way",
                  static_cast<unsigned long>(processCode));
    }
    exitCode = end.exitCode;
    LogFormat(L"The uninstaller passes on exit code %lu (%ls)", static_cast<unsigned long>(exitCode),
              reinterpret_cast<const wchar_t*>(ExitCodeMeaning(exitCode)));

    // The copy's process has ended: its file can go now (its own deletion
    // command may be quicker; either way it is gone).
    RemoveEndedProgram(target);
    // The parking place holds this program's image when the copy moved it
    // there and left it, else the empty reservation or nothing. The image
    // goes only with the uninstallation done; otherwise it goes back.
    SettleParkedImage(module, parking, end.deleteParkedImage);
    return 1;
}

int SelfDelete() {
    const std::u16string module = ModulePath();
    if (module.empty()) return 0;
    return DeleteAfterExit(module) ? 1 : 0;
}

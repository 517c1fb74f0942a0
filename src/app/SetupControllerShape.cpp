// The run's shape, decided while preparing once the script is read: for
// whom it installs (per machine or per user) and into which directory. The
// decisions themselves are appcore/InstallShape's; here the facts are
// gathered from the machine, the outcome logged, and the script resolved
// again so that every $(InstallDir) names the chosen directory.
#include "app/SetupController.h"

#include <shellapi.h>

#include <string>

#include "app/InstallRecordStore.h"
#include "appcore/ExitCode.h"
#include "appcore/InstallShape.h"
#include "appcore/LogFile.h"
#include "sysutil/Handles.h"

namespace {

constexpr char16_t kUninstallKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

std::u16string Wide(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

bool KeyExists(HKEY root, const std::u16string& path) {
    RegKey key;
    return RegOpenKeyExW(root, W(path), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Receive()) == ERROR_SUCCESS;
}

// Installed under `root` when the product's record or its uninstall entry
// is there.
bool InstalledUnder(HKEY root, const std::u16string& productCode) {
    return KeyExists(root, InstallRecordKeyPath(productCode)) || KeyExists(root, kUninstallKey + productCode);
}

// True when an existing file (not a directory) has the name.
bool NamesFile(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string WindowsDirectory() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n > MAX_PATH) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

}  // namespace

int SetupController::DecideInstallShape() {
    EncodedString scopeText;
    script.GetString("Scope", scopeText);
    ScopeSupport support = ScopeSupport::Machine;
    if (!ParseScopeSupport(scopeText.WideString(), support)) return PrepareFailed(PrepareFailure::ScopeInvalid);
    productScope = support;

    const std::u16string product = context.productCode.WideString();
    InstalledPlaces installed;
    installed.user = InstalledUnder(HKEY_CURRENT_USER, product);
    installed.machine = InstalledUnder(HKEY_LOCAL_MACHINE, product);
    installedAnywhere = installed.user || installed.machine;
    const bool administrator = (seams.isAdministrator ? seams.isAdministrator() : IsAdministrator()) != 0;
    const ScopeDecision scope = DecideScope(support, switches.scope, installed, administrator);
    if (scope.refusal) {
        LogText(u"The requested scope cannot be used: " + Wide(scope.refusal));
        return PrepareFailed(PrepareFailure::ShapeRefused, Wide(scope.refusal));
    }
    context.scope = scope.scope;
    const bool perUser = scope.scope == RUN_SCOPE_USER;
    // A product that can install per user is built to start without
    // elevation: a per-machine run of it asks for the rights first.
    elevationNeeded = !perUser && !administrator && support != ScopeSupport::Machine;

    // An installed product keeps its directory: the recorded one serves
    // every run but a first install.
    std::u16string recorded;
    if (context.mode != RUN_MODE_INSTALL || (perUser ? installed.user : installed.machine)) {
        InstallRecord record;
        if (ReadInstallRecord(product, scope.scope, record) == RESULT_OK) recorded = record.installDir;
    }
    std::u16string scriptDir = scriptInstallDir;
    if (perUser) {
        EncodedString userDir;
        if (script.GetString("UserInstallDir", userDir) == RESULT_OK && !userDir.IsEmpty()) {
            scriptDir = userDir.WideString();
        } else {
            EncodedString programs;
            script.GetString("localprograms", programs);
            scriptDir = programs.WideString() + u"\\" + context.publisher.WideString() + u"\\" +
                        context.productName.WideString();
        }
    }
    std::u16string chosen;
    const InstallDirSource source = ChooseInstallDir(switches.installDir, recorded, scriptDir, chosen);
    chosen = NormalizeInstallDir(chosen);
    const InstallDirProblem problem = CheckInstallDir(chosen, WindowsDirectory(), NamesFile(chosen));
    if (problem != InstallDirProblem::None) {
        const std::u16string why =
            u"the install directory \"" + chosen + u"\" (" + Wide(InstallDirSourceText(source)) +
            u") cannot be used: " + Wide(InstallDirProblemText(problem));
        LogText(u"Nothing is installed: " + why);
        return PrepareFailed(PrepareFailure::ShapeRefused, why);
    }

    // Every $(InstallDir) of the script names the chosen directory.
    if (chosen != context.installDir.WideString()) {
        const EncodedString value = EncodedString::FromWide(chosen.c_str(), 65001);
        if (script.DefineValue("InstallDir", value) != RESULT_OK || script.Resolve() != RESULT_OK)
            return PrepareFailed(PrepareFailure::ScriptUnresolved);
        script.GetString("InstallDir", context.installDir);
    }
    LogText(u"Install directory: " + chosen + u" (" + Wide(InstallDirSourceText(source)) + u"), scope: " +
            (perUser ? u"per-user" : u"per-machine"));
    LogText(u"The scope follows " + Wide(scope.reason));
    return 1;
}

bool SetupController::OffersScopeChoice() const {
    return productScope == ScopeSupport::Both && context.mode == RUN_MODE_INSTALL &&
           switches.scope == ScopeRequest::None && !installedAnywhere;
}

int SetupController::ChooseScope(InstallScope scope) {
    if (scope == context.scope) return 1;
    const ScopeRequest before = switches.scope;
    const InstallScope previous = context.scope;
    switches.scope = scope == RUN_SCOPE_USER ? ScopeRequest::CurrentUser : ScopeRequest::AllUsers;
    const int decided = DecideInstallShape();
    // The choice is the wizard's, not the command line's: the elevated
    // start gets its own /ALLUSERS, and the choice can be made again.
    switches.scope = before;
    if (decided) return 1;
    LogText(u"The chosen scope cannot be used; the previous one stays");
    switches.scope = previous == RUN_SCOPE_USER ? ScopeRequest::CurrentUser : ScopeRequest::AllUsers;
    DecideInstallShape();
    switches.scope = before;
    prepareFailure = PrepareFailure::None;
    prepareDetail.clear();
    return 0;
}

namespace {

// The command line after the program's own name, as CommandLineToArgvW
// reads that name: quoted up to the next quote, else up to white space.
std::u16string ArgumentsAfterProgram(const wchar_t* commandLine) {
    const wchar_t* at = commandLine ? commandLine : L"";
    if (*at == L'"') {
        ++at;
        while (*at && *at != L'"') ++at;
        if (*at) ++at;
    } else {
        while (*at && *at != L' ' && *at != L'\t') ++at;
    }
    while (*at == L' ' || *at == L'\t') ++at;
    return std::u16string(reinterpret_cast<const char16_t*>(at));
}

}  // namespace

int SetupController::RunElevated(uint32_t& exitCode) {
    wchar_t image[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, image, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        LogResult(u"This program's own path cannot be read to start it elevated", GetLastError());
        return 0;
    }
    std::u16string parameters = ArgumentsAfterProgram(GetCommandLineW());
    if (switches.scope != ScopeRequest::AllUsers) parameters += parameters.empty() ? u"/ALLUSERS" : u" /ALLUSERS";

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = image;
    info.lpParameters = W(parameters);
    info.nShow = SW_SHOWNORMAL;
    LogText(u"A per-machine installation needs administrator rights: this program starts again elevated");
    if (!ShellExecuteExW(&info) || !info.hProcess) {
        // Declined at the consent prompt (ERROR_CANCELLED) or no shell.
        LogResult(u"The elevated start did not happen", GetLastError());
        return 0;
    }
    UniqueHandle process(info.hProcess);
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = EXIT_SETUP_FAILED;
    if (!GetExitCodeProcess(process.Get(), &code)) code = EXIT_SETUP_FAILED;
    exitCode = code;
    LogFormat(L"The elevated start ended with %lu", static_cast<unsigned long>(code));
    return 1;
}

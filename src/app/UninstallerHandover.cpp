// The temporary uninstaller copy's side of the hand-over: its marks, the
// parking of the launcher's image, the copy's own deletion and the report
// to the launcher.
#include "app/UninstallerHandover.h"

#include <windows.h>

#include "app/TempNames.h"
#include "app/UninstallerHandoff.h"
#include "appcore/HandoverRules.h"
#include "appcore/LogFile.h"
#include "sysutil/RegistryOps.h"

namespace {

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

constexpr char16_t kUninstallKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr uint32_t kCommandChars = 2048;

// `path` in the form the checks compare: full, with long names where the
// file exists (a launcher started through a short path names itself so).
std::u16string ComparablePath(const std::u16string& path) {
    if (path.empty()) return path;
    wchar_t full[MAX_PATH * 2] = {};
    DWORD length = GetFullPathNameW(W(path), MAX_PATH * 2, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 2) return path;
    wchar_t longForm[MAX_PATH * 2] = {};
    DWORD longLength = GetLongPathNameW(full, longForm, MAX_PATH * 2);
    const wchar_t* chosen = (longLength != 0 && longLength < MAX_PATH * 2) ? longForm : full;
    return std::u16string(reinterpret_cast<const char16_t*>(chosen));
}

// The program that a value of the product's uninstall entry under `root`
// (the machine's, or the user's for a per-user installation) starts, in
// comparable form; empty when the value is missing. `key64` chooses the
// registry view on 64-bit Windows.
std::u16string RecordedUninstaller(HKEY root, const std::u16string& productCode, const char16_t* valueName,
                                   int32_t key64) {
    RegistryLocation location;
    location.root = root;
    location.subKey = kUninstallKey + productCode;
    location.valueName = valueName;
    location.key64 = key64;
    char16_t text[kCommandChars] = {};
    uint32_t count = kCommandChars;
    if (productCode.empty() || ReadRegistryString(&location, text, &count) != RESULT_OK) {
        return std::u16string();
    }
    text[kCommandChars - 1] = u'\0';
    return ComparablePath(ProgramOfCommand(text));
}

ParkingFacts FactsOf(const std::u16string& path) {
    ParkingFacts facts;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(W(path), GetFileExInfoStandard, &data)) return facts;
    facts.exists = true;
    facts.isPlainFile = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    facts.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return facts;
}

bool IsStandardHandle(HANDLE handle) {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (GetStdHandle(which) == handle) return true;
    }
    return false;
}

}  // namespace

UninstallerHandover::UninstallerHandover()
    : temporaryCopy_(false), parked_(false), selfDeleteStarted_(false) {}

UninstallerHandover::~UninstallerHandover() = default;

void UninstallerHandover::ReadMarks(const UnattendedSwitches& marks, const std::u16string& modulePath,
                                    bool uninstallMode) {
    // Only the copy that the installed uninstaller made deletes itself at
    // the end; a Setup.exe started with /UNINSTALL from anywhere else keeps
    // its file. The marks must name this very file.
    temporaryCopy_ = uninstallMode && IsMarkedCopy(marks, modulePath);
    if (!temporaryCopy_) {
        if (!marks.copyPath.empty()) {
            LogText(u"The copy's mark names another file (" + marks.copyPath +
                    u"): this program keeps its file");
        }
        return;
    }
    launcherPath_ = marks.launcherPath;
    parkingPath_ = marks.parkingPath;
    LogText(u"This is the uninstaller's temporary copy, started by " + launcherPath_);

    // The report handle was inherited from the launcher: a pipe, and none
    // of the standard handles. Programs this copy starts must not get it,
    // or a report could come from them.
    if (marks.reportHandle != 0) {
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(marks.reportHandle));
        if (GetFileType(handle) == FILE_TYPE_PIPE && !IsStandardHandle(handle) &&
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) {
            report_.Reset(handle);
        } else {
            LogText(u"The launcher's report handle is not an inherited pipe: nothing will be reported");
        }
    }
}

ResultCode UninstallerHandover::ParkLauncher(const std::u16string& productCode, InstallScope scope) {
    if (!temporaryCopy_) return RESULT_OK;

    // The marks come from a command line, which anybody can write: the
    // file moved must be this product's installed uninstaller, and the
    // place it goes to an empty name the launcher reserved, before anything
    // is moved.
    std::u16string temp;
    if (!TemporaryDirectory(temp)) temp.clear();
    const std::u16string launcher = ComparablePath(launcherPath_);
    const std::u16string parking = ComparablePath(parkingPath_);
    // The entry lies in the view the installer sees (where it also reads
    // the installed version), unless the script wrote it into the 64-bit
    // view; both are the administrators' to write. A per-user
    // installation's entry is its user's, whose rights the run has.
    const HKEY root = scope == RUN_SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const std::u16string uninstallers[4] = {
        RecordedUninstaller(root, productCode, u"UninstallString", 0),
        RecordedUninstaller(root, productCode, u"QuietUninstallString", 0),
        RecordedUninstaller(root, productCode, u"UninstallString", 1),
        RecordedUninstaller(root, productCode, u"QuietUninstallString", 1)};
    const MarksVerdict verdict = CheckHandoverMarks(launcher, parking, uninstallers, 4,
                                                    ComparablePath(temp), FactsOf(parking));
    if (verdict != MarksVerdict::Accepted) {
        LogText(std::u16string(u"The copy's marks are not acted on: ") + MarksVerdictText(verdict) +
                u" (launcher " + launcherPath_ + u", parking place " + parkingPath_ +
                u"); nothing is moved and nothing is uninstalled");
        return ERR_FAILED;
    }

    // The launcher waits with its image in the installation directory; see
    // UninstallerHandoff for why and how it leaves before the list runs.
    parked_ = ParkLauncherImage(launcher, parking);
    if (parked_) {
        launcherPath_ = launcher;
        parkingPath_ = parking;
    }
    LogText((parked_ ? u"The uninstaller's image was moved out of the way: "
                     : u"The uninstaller's image stays where it is: ") +
            launcher);
    return RESULT_OK;
}

void UninstallerHandover::AfterList(ResultCode listResult) {
    if (!parked_ || listResult == RESULT_OK) return;
    if (RestoreLauncherImage(launcherPath_, parkingPath_)) {
        parked_ = false;
        LogText(u"The uninstaller's image is back in place for another try: " + launcherPath_);
    } else {
        LogResult(u"The uninstaller's image could not be put back in place (the launcher tries again)",
                  GetLastError());
    }
}

void UninstallerHandover::DeleteOwnFileOnce(int (*selfDelete)()) {
    if (!temporaryCopy_ || selfDeleteStarted_ || selfDelete == nullptr) return;
    selfDeleteStarted_ = true;
    selfDelete();
}

void UninstallerHandover::ReportCompletion(uint32_t exitCode) {
    if (!report_) return;
    uint8_t record[COMPLETION_RECORD_SIZE];
    MakeCompletionRecord(exitCode, record);
    DWORD written = 0;
    if (!WriteFile(report_.Get(), record, sizeof record, &written, nullptr) || written != sizeof record) {
        LogResult(u"The launcher could not be told how the uninstallation ended", GetLastError());
    }
    report_.Reset();
}

#pragma once
// SetupController: the process-wide owner of what the installer works with:
// the setup script, the action factory and the SetupContext. The entry
// creates it (Instance) and lets it read the command line; the wizard asks
// it to prepare the package, claim the single-instance mutex, compare the
// installed version, look up texts, run the action lists and clean up.
//
// Operations answer 1 for success and 0 for failure unless said otherwise.
// Threads: the UI thread and one worker at a time. The stop request is a
// 32-bit flag written by the UI thread and read by the worker between
// actions.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ResultCode.h"
#include "app/ActionRunner.h"
#include "app/InstanceGuard.h"
#include "app/PackageSession.h"
#include "actions/SetupContext.h"
#include "app/UninstallerHandover.h"
#include "appcore/ActionLists.h"
#include "appcore/BuiltinTexts.h"
#include "appcore/CommandLine.h"
#include "appcore/InstalledVersion.h"
#include "appcore/PropertyBag.h"
#include "appcore/TemporaryNames.h"
#include "appcore/UnattendedSwitches.h"
#include "package/PackageCheck.h"
#include "package/PackageContent.h"
#include "script/SetupScript.h"
#include "text/EncodedString.h"

class ActionFactory;
class Transaction;
struct InstallRecord;

// The program's arguments for PrepareSetup.
constexpr uint16_t SETUP_PACKAGE_RESOURCE_ID = 170;
constexpr char16_t SETUP_SCRIPT_PATH[] = u"\\PackageFiles\\SetupScript.xml";

// Seams through which tests replace the parts of a run that need a person
// or a particular account. Null members mean the real thing.
struct ControllerSeams {
    // Replaces the token check of IsAdministrator.
    int (*isAdministrator)() = nullptr;
    // Replaces the message box of a run without administrator rights.
    int (*messageBox)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags) = nullptr;
    // Replaces the system's random source when drawing the number of a
    // temporary name (the package directory, the uninstaller's copy).
    uint32_t (*drawNumber)() = nullptr;
    // Replaces SelfDelete in Cleanup (uninstall mode).
    int (*selfDelete)() = nullptr;
};

class SetupController {
public:
    // The process's controller, created on first use (thread-safe); lives
    // until DestroyInstance.
    static SetupController* Instance();
    // Destroys the process's controller (its destructor runs the clean-up
    // once more); Instance would then create a new one. The entry function
    // calls it as the last step of the process, while everything the
    // controller still uses exists: nothing that matters is left to static
    // destruction. Not for use while another thread uses the controller.
    static void DestroyInstance();

    // The program uses Instance; tests make their own controllers.
    SetupController();
    virtual ~SetupController();

    SetupController(const SetupController&) = delete;
    SetupController& operator=(const SetupController&) = delete;

    // ---- command line
    // Reads the switches and the file-name rule into runMode and silent,
    // and the switches of unattended runs (help, log, the marks of the
    // uninstaller's copy); opens the log a /LOG switch names. `skipDialog`
    // gets 1 when the program relaunched its uninstaller copy (which has
    // then ended: RelaunchExitCode), when help was asked for, or when an
    // argument cannot be used (Switches().problem; logged, nothing done).
    int HandleCmdLine(int* skipDialog);
    // Copies the executable to a free "Uninstallation_%08X.exe", starts it
    // with "/UNINSTALL" (and " /S" when silent) and the marks of the copy,
    // and waits for it; see UninstallerCopy and UninstallerHandoff. 1 when
    // the copy ran (its code in RelaunchExitCode), 0 when it could not.
    int RelaunchUninstaller();
    // The exit code of the copy that RelaunchUninstaller waited for.
    uint32_t RelaunchExitCode() const { return relaunchExitCode; }
    // Every switch the command line gave (see appcore/CommandLine.h).
    const CommandLineSwitches& Switches() const { return switches; }
    // Sets them as HandleCmdLine would have read them (for tests).
    void SetSwitches(const CommandLineSwitches& value) { switches = value; }
    // True when the command line asked for the help box.
    bool HelpRequested() const { return unattended.help; }
    // True when this process is the temporary copy that the installed
    // uninstaller made and marked (not merely started with /UNINSTALL).
    bool IsTemporaryCopy() const { return handover.IsTemporaryCopy(); }
    // Sets what HandleCmdLine decides from the marks (for tests).
    void MarkTemporaryCopy(bool value) { handover.MarkTemporaryCopy(value); }
    // The copy's side of the uninstaller's hand-over (for tests, which set
    // its marks as HandleCmdLine would).
    UninstallerHandover& Handover() { return handover; }
    // Tells the waiting launcher, when this process is the uninstaller's
    // temporary copy, that the run ended with `exitCode`. The entry calls
    // it once the exit code is decided.
    void ReportCompletion(uint32_t exitCode) { handover.ReportCompletion(exitCode); }
    // Opens the log under its default name (the product's, or "Setup"
    // before a script is loaded) unless a log is open already.
    void OpenDefaultLog();

    // ---- preparation
    // Extracts the package resource (type 256, `resourceId`) into a fresh
    // "%TEMP%ZerpaneV2Package_%08X\" directory (see PackageSession), loads
    // the script at `scriptPath` from the package, defines the folder variables with the package
    // directory as source root, resolves the variables and reads
    // ProductCode, ProductName, Publisher, Version and InstallDir into the
    // context, then decides the run's scope and install directory
    // (DecideInstallShape). `selector` 0 extracts everything, 1 only the script. A
    // failure after the directory was made leaves it to Cleanup. A second
    // preparation starts in a fresh directory. The first preparation from
    // the resource (the program's, not a test's) first removes what killed
    // runs left in the temporary directory. Reports
    // nothing to the user; LastPrepareFailure tells why it failed, and the
    // log has the package and the product.
    int PrepareSetup(uint16_t resourceId, const char16_t* scriptPath, int selector);
    // PrepareSetup for the package resource's `size` bytes at `data` and the
    // record's `recordSize` bytes at `record` (null: none), as the program
    // finds them in its image: the package is checked before anything of it
    // is used, and read where it lies (both must live as long as this
    // object).
    int PrepareSetupFromStored(const uint8_t* data, size_t size, const uint8_t* record, size_t recordSize,
                               const char16_t* scriptPath, int selector);
    // The same from package bytes already in memory (the bytes need only
    // live for the call).
    int PrepareSetupFromData(const uint8_t* data, size_t size, const char16_t* scriptPath,
                             int selector);

    // Claims the single-instance mutex named after `key` (the product code
    // when null or empty). 0 when another instance holds it or it cannot be
    // created. Once it is claimed, a run of the product that was
    // interrupted is rolled back (see RecoverInterruptedRun).
    int AcquireInstance(const char* key);

    // Compares the installed version with the package's: the version of
    // the product's install record when there is one, else the
    // "DisplayVersion" of its uninstall entry in the hive of the run's
    // scope (HKEY_CURRENT_USER for a per-user run). 1 with `state` set; 0
    // (state untouched) when the entry cannot be read, its text is too
    // long, or there is no product code.
    int CheckInstalledVersion(InstallState* state);
    // True when anything of the product is installed: an install record,
    // or an uninstall entry under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
    // False without a product code.
    bool IsProductInstalled();

    // The script's text for `key` (its ANSI form). 0 and `out` untouched
    // when the script has no such key.
    int GetText(const EncodedString& key, EncodedString& out) const;
    // Copies the package directory (with its trailing backslash). Always 1.
    int GetPackageDir(EncodedString& out) const;
    // The wizard's logo below the package directory (see
    // PackageSession::LogoPath); LOGO_BITMAP_PATH before the script is read.
    const char16_t* LogoPath() const;

    // Closes the mutex, deletes the package directory and, in uninstall
    // mode, starts the deletion of the running copy (once per controller,
    // however often the clean-up runs). Safe to call again.
    // While a list is running (IsRunning) the package directory is left
    // alone, so that no action loses its files under it; the destructor's
    // pass at process end deletes it if the run has ended by then.
    void Cleanup();
    // Has the command interpreter delete the running executable (and
    // schedules its deletion at the next restart). 1 when started; see
    // UninstallerCopy.
    int SelfDelete();

    // Why the last PrepareSetup failed (PrepareFailure::None after a
    // success), and the value it names for PrepareFailure::ValueMissing.
    PrepareFailure LastPrepareFailure() const { return prepareFailure; }
    const std::u16string& PrepareFailureDetail() const { return prepareDetail; }
    // What the prepared script's <Scope> says the product supports.
    ScopeSupport ProductScope() const { return productScope; }
    // True when the prepared run installs per machine without the rights
    // for it, for a product that can also install per user (which starts
    // without elevation): the wizard then starts itself elevated
    // (RunElevated). A product only per machine is started elevated by its
    // manifest.
    bool ElevationNeeded() const { return elevationNeeded; }
    // True when the wizard lets the user choose for whom to install: a
    // product of both scopes, a first install (an installed product keeps
    // its scope), and no /ALLUSERS or /CURRENTUSER on the command line.
    bool OffersScopeChoice() const;
    // The wizard's choice: decides the run's shape again for `scope` (the
    // install directory, ElevationNeeded) and resolves the script anew, so
    // that every $(InstallDir) and text names the new directory. 1 when the
    // shape stands; 0 (logged) when it cannot be used, and the previous
    // choice is restored.
    int ChooseScope(InstallScope scope);
    // Lets go of the single-instance mutex, so that the elevated start of
    // this program can claim it.
    void ReleaseInstance() { instance.Release(); }
    // Starts this program elevated ("runas") with the same arguments and
    // /ALLUSERS, waits for it and gives its exit code in `exitCode`. 1 when
    // it ran; 0 when it could not be started (declined, or no shell), after
    // a log line.
    int RunElevated(uint32_t& exitCode);

    // ---- running the action lists
    // Runs the main list of the run mode ("Insall" for install, repair and
    // upgrade, "Uninstall") with the progress callback; `bag` is handed to
    // it unchanged. Checks the administrator rights first (without them: a
    // box, none in silent mode, and ERR_FAILED). Every element of the main
    // and the finish list is checked, and the free space of the volumes an
    // install writes to, before the first action runs. The list runs inside
    // a transaction: a failure or a stop rolls back every change it made
    // (the run's result stays the failure, or ERR_CANCELLED), a success
    // writes the install record and commits. A repair needs the package's
    // version installed (ERR_PRODUCT_NOT_INSTALLED,
    // ERR_PRODUCT_VERSION_DIFFERS); /VERIFY runs no list, see
    // VerifyInstallation. Before anything, the installed version decides
    // (ApplyVersionPolicy): an unattended install over a newer version,
    // without /ALLOWDOWNGRADE, ends with ERR_PRODUCT_VERSION_DIFFERS;
    // /UPGRADE needs an older or the same version installed; /UNINSTALL
    // with nothing installed ends with ERR_PRODUCT_NOT_INSTALLED (the
    // wizard has said so before, see IsProductInstalled). A completed install, upgrade or repair writes the
    // product's uninstall entry (app/UninstallEntryStore) inside the
    // transaction; an uninstall removes it. The uninstaller's launcher mode runs nothing
    // (ERR_NOT_FOUND). In the
    // uninstaller's temporary copy the launcher's image leaves the
    // installation directory first, and comes back after a failed or
    // stopped run; marks that may not be acted on run nothing (ERR_FAILED,
    // see UninstallerHandover::ParkLauncher).
    // 1 when the run's result code (LastRunResult) is 0.
    int RunActionList(ProgressCallback callback, PropertyBag* bag);
    // Runs the finish list of the run mode ("Install Finish",
    // "Uninstall Finish") without callbacks; the first failing action ends
    // it, unknown elements are skipped. 1 when it ended with result 0.
    int RunFinishList();
    // Asks the running list to stop before its next action; never reset.
    void RequestStop();
    // Non-zero when the calling thread's token is in the Administrators
    // group (the check of sysutil/AdminToken).
    int IsAdministrator();

    // ---- state for the entry and the wizard
    int32_t GetRunMode() const { return runMode; }
    // Sets runMode and the context's mode together.
    void SetRunMode(int32_t mode);
    int IsSilent() const { return silent; }
    void SetSilent(int value) { silent = value ? 1 : 0; }
    bool StopRequested() const { return stopRequested.load(std::memory_order_relaxed) != 0; }
    // True while RunActionList or RunFinishList runs on some thread.
    bool IsRunning() const { return runningLists.load() != 0; }
    // The result code of the last RunActionList (0 before any run).
    ResultCode LastRunResult() const { return lastRunResult.load(); }
    // True when a run of this controller left file operations for the next
    // restart (a file in use to be replaced or deleted then): the exit code
    // is then 3010 instead of 0. Only what the action lists record counts;
    // the clean-up's own deferred deletions (the package directory, the
    // uninstaller copy) do not.
    bool RestartNeeded() const { return restartNeeded.load(); }

    SetupScript& Script() { return script; }
    const SetupContext& Context() const { return context; }
    SetupContext& Context() { return context; }
    HANDLE MutexHandle() const { return instance.Handle(); }
    void SetSeams(const ControllerSeams& value) { seams = value; }

private:
    int ExtractAndLoad(const char16_t* scriptPath, int selector, size_t storedSize);
    // Logs the check's outcome and, when the package passed, opens it and
    // goes on as ExtractAndLoad.
    int UseCheckedPackage(PackageCheck check, const uint8_t* data, size_t size, const PackageInfo& info,
                          unsigned long checkMs, unsigned long waitedMs, const char16_t* scriptPath, int selector);
    int EnsurePackageDir();
    // Forwards to the session's sweep once per process.
    void SweepStaleItemsOnce();
    int PrepareFailed(PrepareFailure failure, const std::u16string& detail = std::u16string());
    // The run's scope and install directory from the resolved script, the
    // switches and what the machine holds, into the context (the script
    // resolved again with the chosen InstallDir). 1, or 0 after
    // PrepareFailed (ScopeInvalid; ShapeRefused for a scope or directory
    // that cannot be used; ScriptUnresolved).
    int DecideInstallShape();
    // The main list of a prepared runner inside a transaction: completed
    // and committed, or rolled back (the rollback's progress through the
    // callback, phase PROGRESS_PHASE_ROLLBACK). The run's result.
    ResultCode RunInTransaction(ActionRunner& runner, ProgressCallback callback, PropertyBag* bag);
    // The run's last steps before its commit: the install record written
    // (and what an upgrade dropped removed), or after an uninstall what the
    // record holds and the list left removed with the record.
    ResultCode CompleteInstallation(Transaction& transaction, const InstallRecord* previous);
    // 0 when the volumes the prepared main list writes to have room for
    // it; ERROR_DISK_FULL, logged with what is needed, otherwise.
    ResultCode CheckSpaceFor(ActionRunner& runner);
    // 0 when the installed version is the package's; otherwise
    // ERR_PRODUCT_NOT_INSTALLED or ERR_PRODUCT_VERSION_DIFFERS, logged.
    ResultCode CheckRepairable();
    // The installed version (see CheckInstalledVersion) with where it was
    // read (`source`, for the log); `found` false when none is installed.
    // 0 when the entry cannot be read or there is no product code.
    int ReadInstalledVersion(bool& found, FileVersion& version, std::u16string& source);
    // What an install, /UPGRADE or /UNINSTALL does about the installed
    // version (appcore/VersionPolicy.h), logged: 0 to go on;
    // ERR_PRODUCT_NOT_INSTALLED or ERR_PRODUCT_VERSION_DIFFERS, with
    // nothing changed, otherwise. Without a product code there is nothing
    // to compare: 0.
    ResultCode ApplyVersionPolicy();
    // The engine's uninstall entry at the end of an install, upgrade or
    // repair, from the product's facts, the new record `current` (its
    // files' sizes) and `uninstaller` (empty: none), logged; the registry's
    // failure is the result.
    ResultCode WriteEngineUninstallEntry(const InstallRecord& current, const std::u16string& uninstaller);
    // /VERIFY: the installed product against its record, a log line per
    // difference. 0, ERR_FAILED with differences, ERR_PRODUCT_NOT_INSTALLED.
    ResultCode VerifyInstallation();
    void ShowNoAdminBox();

    SetupScript script;
    PackageSession session;
    ActionFactory* factory;
    SetupContext context;
    InstanceGuard instance;
    std::atomic<int32_t> stopRequested;
    int32_t runMode;
    int32_t silent;

    std::atomic<int32_t> runningLists;
    std::atomic<ResultCode> lastRunResult;
    std::atomic<bool> restartNeeded;
    ControllerSeams seams;

    CommandLineSwitches switches;
    UnattendedSwitches unattended;
    UninstallerHandover handover;
    uint32_t relaunchExitCode;
    PrepareFailure prepareFailure;
    std::u16string prepareDetail;
    ScopeSupport productScope = ScopeSupport::Machine;
    bool elevationNeeded = false;
    bool installedAnywhere = false;   // the product's record or entry exists, per user or per machine
    std::u16string scriptInstallDir;  // the script's own InstallDir, before the shape's choice
};

// Creates a directory "<tempDir>ZerpaneV2Package_%08X\" that did not exist
// before (sysutil/TemporaryItems: a random number, fail-if-exists, drawn
// again while the name is taken, protected when elevated), `tempDir` made
// first when missing; `draw` replaces the system's random source (null:
// the system's). `created` receives the path with its trailing backslash.
// Returns 0, ERR_FAILED when every draw was taken, or the system's error.
// The directory is not locked: PackageSession makes and owns the run's.
ResultCode CreateFreshPackageDir(const std::u16string& tempDir, uint32_t (*draw)(),
                                 std::u16string& created);

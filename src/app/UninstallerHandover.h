#pragma once
// UninstallerHandover: the temporary uninstaller copy's side of the
// hand-over (UninstallerHandoff.h tells the whole of it). It knows from its
// marks whether this process is the copy, checks the marks before it acts
// on them, parks the launcher's image before the uninstall list and puts
// it back after a list that did not succeed, starts the deletion of the
// copy's own file once, and reports to the waiting launcher how the run
// ended. The controller owns one and calls it at those points.
//
// Threads: ReadMarks before any other thread exists; ParkLauncher and
// AfterList on the thread that runs the list; ReportCompletion at the end
// of the process.
#include <cstdint>
#include <string>

#include "ResultCode.h"
#include "appcore/InstallScope.h"
#include "appcore/UnattendedSwitches.h"
#include "sysutil/Handles.h"

class UninstallerHandover {
public:
    UninstallerHandover();
    // Closes the report handle without writing: a process that ends
    // without ReportCompletion has told its launcher nothing.
    ~UninstallerHandover();

    UninstallerHandover(const UninstallerHandover&) = delete;
    UninstallerHandover& operator=(const UninstallerHandover&) = delete;

    // Reads the marks: this process is the temporary copy when it runs in
    // uninstall mode (`uninstallMode`) and the copy's mark names
    // `modulePath`. The copy takes over the launcher's report handle when
    // the mark names an inherited pipe, and keeps it from the programs it
    // starts itself. Logs what it decided.
    void ReadMarks(const UnattendedSwitches& marks, const std::u16string& modulePath, bool uninstallMode);

    // True when this process is the copy its launcher marked.
    bool IsTemporaryCopy() const { return temporaryCopy_; }
    // Sets what ReadMarks decides (for tests).
    void MarkTemporaryCopy(bool value) { temporaryCopy_ = value; }

    // Before the uninstall list of the copy: checks the marks (see
    // CheckHandoverMarks: the launcher must be the uninstaller that the
    // uninstall entry of `productCode` records (HKLM, or HKCU for a per-user
    // `scope`, in the installer's own
    // registry view or the 64-bit one), the parking place an empty
    // reservation directly in the temporary directory), then moves the
    // launcher's image onto the parking place. RESULT_OK when the list may
    // run: the image moved, or could not move and stays (logged), or this
    // process is not the copy. ERR_FAILED when the marks may not be acted
    // on: nothing was moved, and the log says why.
    ResultCode ParkLauncher(const std::u16string& productCode, InstallScope scope);

    // After the list: an image that ParkLauncher moved goes back in place
    // unless `listResult` is 0 (a failed or stopped list leaves the product
    // its uninstaller for another try).
    void AfterList(ResultCode listResult);

    // Starts the deletion of the copy's own file with `selfDelete`, once in
    // the life of this object, whoever asks how often. Nothing in a process
    // that is not the copy.
    void DeleteOwnFileOnce(int (*selfDelete)());

    // Writes the completion record with `exitCode` to the launcher's report
    // handle and closes it; once. Nothing without a handle.
    void ReportCompletion(uint32_t exitCode);

private:
    bool temporaryCopy_;
    bool parked_;
    bool selfDeleteStarted_;
    std::u16string launcherPath_;
    std::u16string parkingPath_;
    UniqueHandle report_;
};

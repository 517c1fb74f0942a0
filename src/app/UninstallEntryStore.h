#pragma once
// The product's uninstall entry on the machine: the key
// SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<ProductCode> in the
// 32-bit view (the installer is a 32-bit program and reads it there too),
// under HKEY_LOCAL_MACHINE for a per-machine install and HKEY_CURRENT_USER
// for a per-user one. The engine writes it at the end of every install,
// upgrade and repair and removes it at the end of an uninstall, through
// the registry operations that save what undoes them: inside the run's
// transaction a failed run takes the entry back with the rest.
#include <windows.h>

#include <string>

#include "ResultCode.h"
#include "appcore/InstallRecord.h"
#include "appcore/InstallScope.h"
#include "appcore/UninstallEntry.h"

// HKEY_LOCAL_MACHINE for RUN_SCOPE_MACHINE, HKEY_CURRENT_USER for
// RUN_SCOPE_USER.
HKEY UninstallEntryRoot(InstallScope scope);

// Writes every value of `facts` into the product's entry under `root`
// (the key made when missing), and deletes the values the engine writes
// on other occasions (ModifyPath, the uninstaller's values) that this
// entry has not. Values a script wrote beside them stay. The first
// failing registry operation's error; ERR_INVALID_PARAMETER for an empty
// product code.
ResultCode WriteUninstallEntry(HKEY root, const std::u16string& productCode, const UninstallEntryFacts& facts);

// Deletes the product's entry under `root` with everything in it. 0 also
// when there is none; ERR_INVALID_PARAMETER for an empty product code;
// else the registry's error.
ResultCode DeleteUninstallEntry(HKEY root, const std::u16string& productCode);

// The entry's "DisplayVersion" under `root` (at most 127 characters).
// ERROR_FILE_NOT_FOUND when the key or the value does not exist;
// ERR_BUFFER_TOO_SMALL for a longer text; ERR_INVALID_PARAMETER for an
// empty product code; else the registry's error. `text` changes only on
// success.
ResultCode ReadUninstallEntryVersion(HKEY root, const std::u16string& productCode, std::u16string& text);

// True when the product's entry key exists under `root`.
bool UninstallEntryExists(HKEY root, const std::u16string& productCode);

// The uninstaller the entry names for a run whose new install record is
// `record`: the record's file that ChooseUninstaller picks; when there is
// none, the running program's image copied to "<installDir>\uninstall.exe"
// (the directory made when missing; both saved for the undo first) and
// added to the record, measured. `how` tells which, for the log. An empty
// `installDir` gives an empty `uninstaller` and 0 (nothing to copy into).
// Otherwise the error of the copy or of measuring it, `record` untouched.
ResultCode ProvideUninstaller(InstallRecord& record, const std::u16string& installDir, std::u16string& uninstaller,
                              std::u16string& how);

// Today's local date as "yyyymmdd".
std::u16string LocalInstallDate();

#pragma once
// Elements of a script that write or delete the product's uninstall entry,
// which the installer writes itself at the end of every install and
// removes on uninstall: they can go.
class SetupScript;
class CheckReport;

// One warning per <AddRegister> or <DelRegister> of any list whose
// resolved SubKey is the product's entry
// (SOFTWARE\[Wow6432Node\]Microsoft\Windows\CurrentVersion\Uninstall\<ProductCode>,
// any case, under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER), however the
// script spelt it (a variable such as $(UninstallKey) included).
void CheckEngineWrittenEntry(SetupScript& script, CheckReport& report);

#pragma once
// The product's uninstall entry, as the engine writes it at the end of
// every install, upgrade and repair: the values that "Apps & features"
// and deployment tools read, from the product's facts. The pure part; the
// machine part (where the entry lies, the writing inside the run's
// transaction) is app/UninstallEntryStore.
//
// A product allows a repair from the entry with SetupInfo
// <AllowRepair>true</AllowRepair> (default: no repair); <DisplayIcon>
// names the entry's icon (default: the uninstaller).
#include <cstdint>
#include <string>
#include <vector>

// Below HKEY_LOCAL_MACHINE (per-machine) or HKEY_CURRENT_USER (per-user).
constexpr char16_t kUninstallEntryParent[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The key of the product's entry below its root.
std::u16string UninstallEntryKeyPath(const std::u16string& productCode);

// What the entry is made from.
struct UninstallEntryFacts {
    std::u16string productName;
    std::u16string publisher;
    std::u16string versionText;   // the script's Version text, as written
    std::u16string installDir;
    std::u16string uninstaller;   // full path; empty: none (no uninstaller values)
    std::u16string displayIcon;   // empty: the uninstaller
    uint64_t installedBytes = 0;  // the sizes of the installed files, summed
    bool allowRepair = false;
    std::u16string installDate;   // "yyyymmdd"
};

struct UninstallEntryValue {
    std::u16string name;
    bool isDword = false;
    std::u16string text;  // REG_SZ
    uint32_t number = 0;  // REG_DWORD
};

// The values in the order they are written: DisplayName, DisplayVersion,
// Publisher, InstallLocation, InstallDate, EstimatedSize, NoModify (1),
// then, with an uninstaller, UninstallString ("<uninstaller>"),
// QuietUninstallString ("<uninstaller>" /S) and DisplayIcon; NoRepair (1)
// unless repair is allowed, in which case ModifyPath ("<uninstaller>"
// /REPAIR) when there is an uninstaller, and NoRepair 0. Empty texts are
// written as empty values.
std::vector<UninstallEntryValue> UninstallEntryValues(const UninstallEntryFacts& facts);

// Kilobytes (1024 bytes) for EstimatedSize, rounded up; 0xFFFFFFFF at most.
uint32_t EstimatedSizeKiB(uint64_t bytes);

// "yyyymmdd" for a local date.
std::u16string InstallDateText(int year, int month, int day);

// The uninstaller among the files a run installed: the first whose name
// fits the uninstaller's file-name rule ("uninstall.exe" in its name, see
// IsUninstallerFileName), preferring one that lies directly in
// `installDir` (compared ignoring case and a trailing backslash). -1 when
// none fits.
int ChooseUninstaller(const std::vector<std::u16string>& files, const std::u16string& installDir);

#pragma once
// PackageSession: one run's package on disk. It owns the temporary package
// directory (created fresh, locked for the session's life, removed at the
// end), the package's content and its extraction, and the loading of the
// setup script, which is parsed from the package's own bytes and never
// read back from the copy in the directory (a file there could be swapped
// between the extraction and the read).
//
// The directory holds the session lock (sysutil/StaleTemporaryItems): a
// later run that finds the directory while this session lives leaves it
// alone; one that finds it after this process was killed removes it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "appcore/BuiltinTexts.h"
#include "package/PackageContent.h"
#include "script/SetupScript.h"
#include "sysutil/Handles.h"
#include "sysutil/TemporaryItems.h"

class PackageSession {
public:
    PackageSession() = default;
    // Removes the directory (Remove).
    ~PackageSession();
    PackageSession(const PackageSession&) = delete;
    PackageSession& operator=(const PackageSession&) = delete;

    // Creates a fresh "ZerpaneV2Package_%08X\" in `tempDir` (made first when
    // missing), its name drawn from `draw` (the system's random source when
    // null), and takes its lock; the abnormal end is told of it. A directory
    // this session has already is kept. False when none can be made.
    bool EnsureDirectory(const std::u16string& tempDir, TemporaryNumberSource draw);
    // The directory with its trailing backslash; empty when there is none.
    const std::u16string& Directory() const { return directory_; }

    // Opens the package (see PackageContent: OpenStored, OpenCopy).
    bool OpenStored(const uint8_t* stored, size_t storedSize, const PackageInfo& info) {
        return content_.OpenStored(stored, storedSize, info);
    }
    bool OpenCopy(const uint8_t* data, size_t size) { return content_.OpenCopy(data, size); }
    PackageContent& Content() { return content_; }

    // Extracts the script at `scriptPath` (and, unless `selector` is 1,
    // the wizard's logo) into the directory, loads `script` from the
    // package's bytes of the script, checks that its text is in the
    // encoding it declares, defines the folder variables with the directory
    // as source root and resolves the script. PrepareFailure::None on
    // success; else the failure (PackageDamaged when an entry cannot be
    // written, ScriptNotLoaded, ScriptUnresolved).
    PrepareFailure ExtractAndLoadScript(SetupScript& script, const char16_t* scriptPath, int selector);

    // The wizard's logo below the package directory, with a leading
    // backslash: the script's SetupInfo Logo when it names a path inside
    // the package, else LOGO_BITMAP_PATH. Set by ExtractAndLoadScript.
    const std::u16string& LogoPath() const { return logoPath_; }

    // Releases the lock and deletes the directory with what is in it
    // (locked files are left to the next restart); the abnormal end is told
    // it is gone. Safe to call again.
    void Remove();

    // Removes from the temporary directory the package directories and
    // uninstaller copies of runs that were killed (never those of a run
    // that lives), one log line each. For the program's start-up.
    static void SweepStaleItems();

private:
    // Takes the logo's path from the loaded script and extracts the file
    // it names (unless `selector` is 1). False when it cannot be written; a
    // path that is no package path or names nothing is only logged.
    bool ExtractLogo(const SetupScript& script, int selector);

    PackageContent content_;
    std::u16string directory_;
    UniqueHandle lock_;
    std::u16string logoPath_;
};

// The package directory of one run, the extraction into it and the script
// loaded from the package.
#include "app/PackageSession.h"

#include <windows.h>

#include "app/AbnormalEnd.h"
#include "app/SetupDialog.h"
#include "app/TempNames.h"
#include "appcore/LogFile.h"
#include "appcore/LogoPath.h"
#include "appcore/TemporaryNames.h"
#include "script/ScriptTextCheck.h"
#include "sysutil/DirectoryUtils.h"
#include "sysutil/FileUtils.h"
#include "sysutil/StaleTemporaryItems.h"

namespace {

void LogRemoved(const std::u16string& path) { LogText(u"Removed what a run that was ended left behind: " + path); }

}  // namespace

PackageSession::~PackageSession() { Remove(); }

bool PackageSession::EnsureDirectory(const std::u16string& tempDir, TemporaryNumberSource draw) {
    if (!directory_.empty()) return true;
    // The temporary directory itself, with any missing parent; passed as a
    // directory (trailing backslash) so that a dot in it does not matter.
    std::u16string parent = tempDir;
    if (parent.empty() || parent.back() != u'\\') parent.push_back(u'\\');
    if (CreateDirectoryTree(parent.c_str()) != RESULT_OK) return false;
    std::u16string created;
    const ResultCode rc = CreateTemporaryItem(TemporaryItemKind::Directory, parent, PackageDirName, draw, created);
    if (rc != RESULT_OK) {
        LogResult(u"No package directory can be made in " + parent, rc);
        return false;
    }
    NoteAbnormalEndPackageDir(created);
    directory_ = created;
    const ResultCode locked = LockTemporaryDirectory(created, lock_);
    if (locked != RESULT_OK) {
        // Without its lock the directory would look abandoned to another
        // run: it is not used.
        LogResult(u"The package directory cannot be locked", locked);
        Remove();
        return false;
    }
    NoteAbnormalEndPackageLock(lock_.Get());
    content_.SetDirectory(created);
    return true;
}

PrepareFailure PackageSession::ExtractAndLoadScript(SetupScript& script, const char16_t* scriptPath, int selector) {
    // Only what the installer reads itself now: the script and, when the
    // package has one, the wizard's logo. What else goes to the package
    // directory the runner decides from the script's lists before the first
    // action (see appcore/PackagePlan.h); what a <File> copies comes
    // straight from the package. Selector 1 leaves it at the script: the
    // lists then read every source from the disk.
    content_.SetDirectory(directory_);
    const PackageEntry* scriptEntry = content_.FindEntry(scriptPath);
    if (!scriptEntry || !content_.MarkEntry(scriptPath)) return PrepareFailure::ScriptNotLoaded;
    if (selector != 1) content_.MarkEntry(LOGO_BITMAP_PATH);
    if (!content_.ExtractMarked()) {
        LogResult(u"Extracting the package", GetLastError());
        return PrepareFailure::PackageDamaged;
    }

    // The script comes from the package's bytes, not from its copy in the
    // directory.
    std::string bytes;
    if (!content_.ReadEntryBytes(*scriptEntry, bytes)) return PrepareFailure::PackageDamaged;
    if (script.LoadFromMemory(bytes.data(), bytes.size()) != RESULT_OK) return PrepareFailure::ScriptNotLoaded;
    // A script saved in another encoding than it declares would install
    // garbled names and texts.
    const int badLine = FirstLineNotInEncoding(script);
    if (badLine != 0) {
        LogFormat(L"Line %d of the script holds bytes that are not valid in the encoding it declares", badLine);
        return PrepareFailure::ScriptNotLoaded;
    }
    // A folder variable that cannot be had stays undefined; Resolve then
    // reports any reference to it. Paths stay UTF-16 throughout: the
    // temporary directory may hold characters the ANSI code page does not.
    script.SetFolderVariablesWide(directory_.c_str());
    if (script.Resolve() != RESULT_OK) return PrepareFailure::ScriptUnresolved;
    return ExtractLogo(script, selector) ? PrepareFailure::None : PrepareFailure::PackageDamaged;
}

bool PackageSession::ExtractLogo(const SetupScript& script, int selector) {
    logoPath_ = LOGO_BITMAP_PATH;
    EncodedString value;
    if (script.GetString("Logo", value) != RESULT_OK) return true;
    std::u16string path;
    if (!LogoPathInPackage(value.WideString(), path)) {
        LogText(u"The script's Logo \"" + value.WideString() +
                u"\" is no path inside the package: the wizard looks for its logo at the usual place");
        return true;
    }
    logoPath_ = path;
    if (selector == 1) return true;
    if (!content_.MarkEntry(path)) {
        LogText(u"The script's Logo \"" + value.WideString() + u"\" is not in the package: the wizard shows none");
        return true;
    }
    if (content_.ExtractMarked()) return true;
    LogResult(u"Extracting the logo", GetLastError());
    return false;
}

void PackageSession::Remove() {
    if (directory_.empty()) return;
    // The lock goes first: the tree's deletion removes it too.
    NoteAbnormalEndPackageLock(nullptr);
    lock_.Reset();
    DeleteDirectoryTree(directory_.c_str());
    directory_.clear();
    NoteAbnormalEndPackageDir(std::u16string());
}

void PackageSession::SweepStaleItems() {
    std::u16string tempDir;
    if (!TemporaryDirectory(tempDir)) return;
    SweepStaleTemporaryItems(tempDir, LogRemoved);
}

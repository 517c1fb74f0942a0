// Telling what a killed run left in the temporary directory from what a
// living run still holds, and removing the former.
#include "sysutil/StaleTemporaryItems.h"

#include <tlhelp32.h>

#include <vector>

#include "sysutil/FileUtils.h"
#include "sysutil/TemporaryItems.h"
#include "sysutil/TemporaryNameRules.h"

namespace {

const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// How old a package directory without its lock must be before it counts as
// left behind: far longer than the moment between its creation and its
// lock's.
constexpr ULONGLONG kUnlockedGraceTicks = 10ULL * 60 * 10000000;  // ten minutes in 100 ns

ULONGLONG Ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Whether any process on the machine runs an uninstaller's image (a
// launcher or a temporary copy). True also when the processes cannot be
// listed: then nothing of theirs is touched.
bool UninstallerRuns() {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return true;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    if (!Process32FirstW(snapshot.Get(), &entry)) return true;
    do {
        if (IsUninstallerImageName(reinterpret_cast<const char16_t*>(entry.szExeFile))) return true;
    } while (Process32NextW(snapshot.Get(), &entry));
    return false;
}

// Whether the package directory `path` (with its trailing backslash) has no
// living owner; deletes its lock when that shows it.
bool PackageDirectoryIsStale(const std::u16string& path, const FILETIME& created) {
    const std::u16string lock = path + TEMPORARY_SESSION_LOCK_NAME;
    if (DeleteFileW(W(lock))) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return false;  // held: its owner runs
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now) > Ticks(created) && Ticks(now) - Ticks(created) > kUnlockedGraceTicks;
}

}  // namespace

ResultCode LockTemporaryDirectory(const std::u16string& directory, UniqueHandle& lock) {
    // Read sharing only: no one else deletes or renames it while we live.
    return CreateFreshFile(directory + TEMPORARY_SESSION_LOCK_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           lock);
}

void SweepStaleTemporaryItems(const std::u16string& tempDir, void (*removed)(const std::u16string& path)) {
    std::u16string parent = tempDir;
    if (parent.empty()) return;
    if (parent.back() != u'\\') parent.push_back(u'\\');
    WIN32_FIND_DATAW found = {};
    FindHandle find(FindFirstFileW(W(parent + u"*"), &found));
    if (!find) return;
    struct Candidate {
        std::u16string name;
        TemporaryNameKind kind;
        FILETIME created;
    };
    std::vector<Candidate> candidates;
    do {
        const std::u16string name = reinterpret_cast<const char16_t*>(found.cFileName);
        const TemporaryNameKind kind = ClassifyTemporaryName(name);
        // A link is never ours: we create none, and following one could
        // delete what it points at.
        if (kind == TemporaryNameKind::Other || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isDirectory != (kind == TemporaryNameKind::PackageDir)) continue;
        candidates.push_back({name, kind, found.ftCreationTime});
    } while (FindNextFileW(find.Get(), &found));
    find.Reset();

    bool uninstallerChecked = false, uninstallerRuns = true;
    for (const Candidate& candidate : candidates) {
        const std::u16string path = parent + candidate.name;
        if (candidate.kind == TemporaryNameKind::PackageDir) {
            const std::u16string dir = path + u"\\";
            if (!PackageDirectoryIsStale(dir, candidate.created)) continue;
            DeleteDirectoryTree(dir.c_str());
            if (GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES) continue;
        } else {
            if (!uninstallerChecked) {
                uninstallerRuns = UninstallerRuns();
                uninstallerChecked = true;
            }
            // A running image refuses the deletion, and so do others' locks.
            if (uninstallerRuns || !DeleteFileW(W(path))) continue;
        }
        if (removed) removed(path);
    }
}

/*
 * Turns facts a run has gathered into the run's shape: the script's scope text becomes a
 * ScopeSupport, and that support with the command-line request, existing installations and rights
 * becomes a scope with its reason or refusal. The install directory is picked in the order command
 * line, recorded, script, then normalized and checked. Normalization and the check share one
 * reading of where a full path's root ends (RootLength), and the check expects a directory already
 * normalized. Text comparisons here fold only the ASCII letters a to z.
 */
#include "appcore/InstallShape.h"

#include <vector>

namespace {

// Only ASCII letters count as a drive letter, so a path such as "é:\x" has no root.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Folds only a to z; accented and non-Latin letters compare as they are, so "É" and "é" differ.
char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Equal length is required first, so this is never a prefix test; callers cut the prefix
// themselves.
bool SameText(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// The length of the root a full path starts with: 3 for "C:\", the length
// of "\\server\share" for a share; 0 for anything else ("C:x", "\x", "x",
// the device forms "\\?\" and "\\.\", a share without its name).
size_t RootLength(const std::u16string& path) {
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == u':' && path[2] == u'\\') return 3;
    if (path.size() < 3 || path[0] != u'\\' || path[1] != u'\\') return 0;
    const size_t serverEnd = path.find(u'\\', 2);
    // serverEnd == 2 means "\\\..." with an empty server name.
    if (serverEnd == std::u16string::npos || serverEnd == 2) return 0;
    const std::u16string server = path.substr(2, serverEnd - 2);
    if (server == u"?" || server == u".") return 0;
    const size_t shareEnd = path.find(u'\\', serverEnd + 1);
    const size_t end = shareEnd == std::u16string::npos ? path.size() : shareEnd;
    // An empty share name, as in "\\srv\" or "\\srv\\x". For "\\srv\share\app", serverEnd is 5 and
    // shareEnd 11, so the root is the 11 characters of "\\srv\share".
    if (end == serverEnd + 1) return 0;
    return end;
}

}  // namespace

// The match is exact, so "Machine" or " user" is refused.
bool ParseScopeSupport(const std::u16string& text, ScopeSupport& out) {
    if (text.empty() || text == u"machine") {
        out = ScopeSupport::Machine;
    } else if (text == u"user") {
        out = ScopeSupport::User;
    } else if (text == u"both") {
        out = ScopeSupport::Both;
    } else {
        return false;
    }
    return true;
}

ScopeDecision DecideScope(ScopeSupport support, ScopeRequest request, const InstalledPlaces& installed,
                          bool administrator) {
    ScopeDecision decision;
    if (support == ScopeSupport::Machine) {
        decision.scope = RUN_SCOPE_MACHINE;
        decision.reason = "the product's Scope";
        // The scope is set even with a refusal; a request for the scope the product already has
        // passes without one.
        if (request == ScopeRequest::CurrentUser) decision.refusal = "this product installs only per machine";
        return decision;
    }
    if (support == ScopeSupport::User) {
        decision.scope = RUN_SCOPE_USER;
        decision.reason = "the product's Scope";
        if (request == ScopeRequest::AllUsers) decision.refusal = "this product installs only per user";
        return decision;
    }
    // Only a product of both scopes gets here, so any request is served as asked.
    if (request != ScopeRequest::None) {
        decision.scope = request == ScopeRequest::AllUsers ? RUN_SCOPE_MACHINE : RUN_SCOPE_USER;
        decision.reason = "the command line";
        return decision;
    }
    if (installed.user || installed.machine) {
        // Installed in both places: an administrator's run serves the
        // machine's installation, anyone else's their own.
        const bool machine = installed.machine && (!installed.user || administrator);
        // Installed only for the machine gives the machine scope even without administrator
        // rights; installed only for the user gives the user scope even to an administrator.
        decision.scope = machine ? RUN_SCOPE_MACHINE : RUN_SCOPE_USER;
        decision.reason = "where the product is installed";
        return decision;
    }
    decision.scope = administrator ? RUN_SCOPE_MACHINE : RUN_SCOPE_USER;
    decision.reason = administrator ? "the rights of the process (an administrator)"
                                    : "the rights of the process (no administrator)";
    return decision;
}

const char* InstallDirSourceText(InstallDirSource source) {
    switch (source) {
    case InstallDirSource::CommandLine:
        return "from the command line";
    case InstallDirSource::Recorded:
        return "recorded";
    case InstallDirSource::Script:
        return "the script";
    }
    // Reached only by a value outside the enumeration.
    return "the script";
}

InstallDirSource ChooseInstallDir(const std::u16string& given, const std::u16string& recorded,
                                  const std::u16string& scriptDir, std::u16string& chosen) {
    // An empty text counts as not given; an empty scriptDir is still chosen as it is.
    if (!given.empty()) {
        chosen = given;
        return InstallDirSource::CommandLine;
    }
    if (!recorded.empty()) {
        chosen = recorded;
        return InstallDirSource::Recorded;
    }
    chosen = scriptDir;
    return InstallDirSource::Script;
}

const char* InstallDirProblemText(InstallDirProblem problem) {
    switch (problem) {
    case InstallDirProblem::None:
        return "it can be used";
    case InstallDirProblem::Relative:
        return "it is not a full path";
    case InstallDirProblem::DriveRoot:
        return "it is the root of a drive";
    case InstallDirProblem::ShareRoot:
        return "it is the root of a network share";
    case InstallDirProblem::InsideWindows:
        return "it lies inside the Windows directory";
    case InstallDirProblem::IsFile:
        return "a file has that name";
    }
    // Reached only by a value outside the enumeration.
    return "it cannot be used";
}

std::u16string NormalizeInstallDir(const std::u16string& dir) {
    std::u16string text = dir;
    for (char16_t& c : text)
        if (c == u'/') c = u'\\';
    const size_t root = RootLength(text);
    // Without a root the steps stay as they are; trailing backslashes go but a lone "\" is kept.
    if (root == 0) {
        while (text.size() > 1 && text.back() == u'\\') text.pop_back();
        return text;
    }
    // The steps below the root, without empty ones and ".", with ".."
    // taking the step before it (never the root).
    std::vector<std::u16string> steps;
    // at runs up to text.size() inclusive so the step after the last separator is read.
    // "C:\a\.\b\..\c\\" gives the steps a, c and the result "C:\a\c".
    size_t at = root;
    while (at <= text.size()) {
        size_t end = text.find(u'\\', at);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string step = text.substr(at, end - at);
        if (step == u"..") {
            // A ".." with no step before it is dropped, so "C:\..\x" becomes "C:\x".
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != u".") {
            steps.push_back(step);
        }
        at = end + 1;
    }
    std::u16string out = text.substr(0, root);
    // A drive root ends in its backslash and a share root does not; dropping it lets each step add
    // its own.
    if (out.back() == u'\\') out.pop_back();
    for (const std::u16string& step : steps) out += u'\\' + step;
    // A drive root stays "C:\"; a share root stays "\\server\share".
    if (out.size() == 2 && out[1] == u':') out += u'\\';
    return out;
}

InstallDirProblem CheckInstallDir(const std::u16string& dir, const std::u16string& windowsDir, bool namesFile) {
    const size_t root = RootLength(dir);
    if (root == 0) return InstallDirProblem::Relative;
    // "C:\" has size 3, equal to its root; "\\srv\share\" is its root plus one backslash. root ==
    // 3 tells a drive from a share, since the shortest share root, "\\a\b", is 5 long.
    if (dir.size() <= root || (dir.size() == root + 1 && dir.back() == u'\\'))
        return root == 3 ? InstallDirProblem::DriveRoot : InstallDirProblem::ShareRoot;
    // Only windowsDir is normalized here; dir must already be normalized for the prefix test to
    // hold.
    const std::u16string windows = NormalizeInstallDir(windowsDir);
    // An empty or relative Windows directory skips the test instead of matching every path.
    if (!windows.empty() && RootLength(windows) != 0) {
        if (SameText(dir, windows)) return InstallDirProblem::InsideWindows;
        // The backslash after the prefix keeps "C:\Windows2" from counting as inside "C:\Windows".
        if (dir.size() > windows.size() && dir[windows.size()] == u'\\' &&
            SameText(dir.substr(0, windows.size()), windows))
            return InstallDirProblem::InsideWindows;
    }
    // Checked last, so a name inside Windows that is also a file reports InsideWindows.
    if (namesFile) return InstallDirProblem::IsFile;
    return InstallDirProblem::None;
}

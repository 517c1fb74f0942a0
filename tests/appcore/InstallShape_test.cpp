// For whom a run installs and into which directory: the scope chosen from
// the script, the command line and the machine; the directory's source;
// the directories a run refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appcore/InstallShape.h"

namespace {

// Copies each char16_t into a char, so only ASCII survives unchanged; it serves only to label
// failing cases.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Only the exact lower-case words and the empty text parse, and the empty text means Machine.
// Matching is case-sensitive and does not trim, so "User" and "machine " are refused.
TEST(InstallShape, ScopeTexts) {
    const struct {
        const char16_t* text;
        bool ok;
        ScopeSupport support;
    } cases[] = {
        {u"", true, ScopeSupport::Machine},     {u"machine", true, ScopeSupport::Machine},
        {u"user", true, ScopeSupport::User},    {u"both", true, ScopeSupport::Both},
        {u"User", false, ScopeSupport::Both},   {u"perUser", false, ScopeSupport::Both},
        {u"machine ", false, ScopeSupport::Both},
    };
    for (const auto& c : cases) {
        // Seeded with Both, which is what every refused row expects, so a failed parse must leave
        // the output untouched.
        ScopeSupport support = ScopeSupport::Both;
        EXPECT_EQ(c.ok, ParseScopeSupport(c.text, support)) << Narrow(c.text);
        EXPECT_EQ(c.support, support) << Narrow(c.text);
    }
}

// With one supported scope, that scope is always the answer; a request for the other one only adds
// a refusal text. With Both, an explicit request wins. Next, a single existing install decides.
// When installed in both places or in neither, administrator rights give machine and their absence
// gives user. For example, None with both installs and rights gives machine.
TEST(InstallShape, ScopeDecision) {
    // The variables' names give the brace order: the first flag is per user, the second per
    // machine.
    const InstalledPlaces none, user{true, false}, machine{false, true}, both{true, true};
    const struct {
        ScopeSupport support;
        ScopeRequest request;
        InstalledPlaces installed;
        bool administrator;
        InstallScope scope;
        // Matched with strstr, so the expected text need only occur somewhere in the refusal.
        const char* refusal;  // a part of it; null: none
    } cases[] = {
        // One scope: that one, whoever runs it and wherever it is.
        {ScopeSupport::Machine, ScopeRequest::None, none, false, RUN_SCOPE_MACHINE, nullptr},
        {ScopeSupport::Machine, ScopeRequest::AllUsers, user, true, RUN_SCOPE_MACHINE, nullptr},
        {ScopeSupport::Machine, ScopeRequest::CurrentUser, none, true, RUN_SCOPE_MACHINE, "only per machine"},
        {ScopeSupport::User, ScopeRequest::None, machine, true, RUN_SCOPE_USER, nullptr},
        {ScopeSupport::User, ScopeRequest::CurrentUser, none, true, RUN_SCOPE_USER, nullptr},
        {ScopeSupport::User, ScopeRequest::AllUsers, none, true, RUN_SCOPE_USER, "only per user"},
        // Both: the request first, then where it is installed, then the
        // process's rights.
        {ScopeSupport::Both, ScopeRequest::AllUsers, user, false, RUN_SCOPE_MACHINE, nullptr},
        {ScopeSupport::Both, ScopeRequest::CurrentUser, machine, true, RUN_SCOPE_USER, nullptr},
        {ScopeSupport::Both, ScopeRequest::None, user, true, RUN_SCOPE_USER, nullptr},
        {ScopeSupport::Both, ScopeRequest::None, machine, false, RUN_SCOPE_MACHINE, nullptr},
        {ScopeSupport::Both, ScopeRequest::None, both, true, RUN_SCOPE_MACHINE, nullptr},
        {ScopeSupport::Both, ScopeRequest::None, both, false, RUN_SCOPE_USER, nullptr},
        {ScopeSupport::Both, ScopeRequest::None, none, true, RUN_SCOPE_MACHINE, nullptr},
        {ScopeSupport::Both, ScopeRequest::None, none, false, RUN_SCOPE_USER, nullptr},
    };
    int row = 0;
    for (const auto& c : cases) {
        const ScopeDecision decision = DecideScope(c.support, c.request, c.installed, c.administrator);
        EXPECT_EQ(c.scope, decision.scope) << "row " << row;
        // ASSERT_NE returns from the whole test on a missing refusal, so strstr is never handed
        // null (later rows are skipped too).
        if (c.refusal) {
            ASSERT_NE(nullptr, decision.refusal) << "row " << row;
            EXPECT_NE(nullptr, std::strstr(decision.refusal, c.refusal)) << "row " << row;
        } else {
            EXPECT_EQ(nullptr, decision.refusal) << "row " << row;
        }
        // Every decision, refused or not, must carry a non-empty reason.
        EXPECT_STRNE("", decision.reason) << "row " << row;
        ++row;
    }
}

// A non-empty given directory beats a recorded one, which beats the script's default; an empty
// text counts as absent. The winner is copied into the out string.
TEST(InstallShape, DirectorySource) {
    const struct {
        const char16_t* given;
        const char16_t* recorded;
        InstallDirSource source;
        const char16_t* chosen;
    } cases[] = {
        {u"D:\\Given", u"C:\\Recorded", InstallDirSource::CommandLine, u"D:\\Given"},
        {u"", u"C:\\Recorded", InstallDirSource::Recorded, u"C:\\Recorded"},
        {u"", u"", InstallDirSource::Script, u"C:\\Script"},
    };
    for (const auto& c : cases) {
        std::u16string chosen;
        EXPECT_EQ(c.source, ChooseInstallDir(c.given, c.recorded, u"C:\\Script", chosen)) << Narrow(c.chosen);
        EXPECT_EQ(std::u16string(c.chosen), chosen);
    }
    EXPECT_STREQ("from the command line", InstallDirSourceText(InstallDirSource::CommandLine));
    EXPECT_STREQ("recorded", InstallDirSourceText(InstallDirSource::Recorded));
    EXPECT_STREQ("the script", InstallDirSourceText(InstallDirSource::Script));
}

// Each case is normalized first and then checked in its normalized form. Normalizing turns slashes
// into backslashes, collapses doubled separators, resolves "." and "..", and drops a trailing
// separator except on a drive root such as "C:\". A drive-relative "C:Tool", a rooted "\Tool", a
// "\\?\" path and a server with no share all count as relative. The Windows test is
// case-insensitive and whole-component, so "C:\Windowsfoo" passes, while ".." can still lead into
// Windows and be refused.
TEST(InstallShape, DirectoryChecks) {
    // Passed lower-case with a trailing separator, unlike the cased paths it must still match.
    const char16_t* const windows = u"C:\\windows\\";
    const struct {
        const char16_t* given;
        bool namesFile;
        const char16_t* normalized;
        InstallDirProblem problem;
    } cases[] = {
        {u"C:\\Program Files\\Custom Dir", false, u"C:\\Program Files\\Custom Dir", InstallDirProblem::None},
        {u"C:\\Program Files\\Custom Dir\\", false, u"C:\\Program Files\\Custom Dir", InstallDirProblem::None},
        {u"C:/Apps//Tool/./bin/..\\", false, u"C:\\Apps\\Tool", InstallDirProblem::None},
        {u"\\\\server\\share\\Tool\\", false, u"\\\\server\\share\\Tool", InstallDirProblem::None},
        {u"C:\\Windowsfoo", false, u"C:\\Windowsfoo", InstallDirProblem::None},
        {u"relative", false, u"relative", InstallDirProblem::Relative},
        {u"relative\\dir\\", false, u"relative\\dir", InstallDirProblem::Relative},
        {u"C:Tool", false, u"C:Tool", InstallDirProblem::Relative},
        {u"\\Tool", false, u"\\Tool", InstallDirProblem::Relative},
        {u"\\\\?\\C:\\Tool", false, u"\\\\?\\C:\\Tool", InstallDirProblem::Relative},
        {u"\\\\server", false, u"\\\\server", InstallDirProblem::Relative},
        {u"C:\\", false, u"C:\\", InstallDirProblem::DriveRoot},
        {u"d:\\\\", false, u"d:\\", InstallDirProblem::DriveRoot},
        {u"C:\\Tool\\..", false, u"C:\\", InstallDirProblem::DriveRoot},
        {u"\\\\server\\share\\", false, u"\\\\server\\share", InstallDirProblem::ShareRoot},
        {u"C:\\WINDOWS", false, u"C:\\WINDOWS", InstallDirProblem::InsideWindows},
        {u"c:\\windows\\System32\\Tool", false, u"c:\\windows\\System32\\Tool", InstallDirProblem::InsideWindows},
        {u"C:\\Apps\\..\\Windows\\Tool", false, u"C:\\Windows\\Tool", InstallDirProblem::InsideWindows},
        {u"C:\\Apps\\notes.txt", true, u"C:\\Apps\\notes.txt", InstallDirProblem::IsFile},
    };
    for (const auto& c : cases) {
        const std::u16string normalized = NormalizeInstallDir(c.given);
        EXPECT_EQ(std::u16string(c.normalized), normalized) << Narrow(c.given);
        // namesFile comes from the caller; the check itself does not look at the disk here.
        EXPECT_EQ(c.problem, CheckInstallDir(normalized, windows, c.namesFile)) << Narrow(c.given);
    }
    EXPECT_STREQ("it is not a full path", InstallDirProblemText(InstallDirProblem::Relative));
}

}  // namespace

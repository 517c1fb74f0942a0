// The command line's switches, the install directory's "/D=" tail and the
// file-name rule that turns a copy of the installer into the product's
// uninstaller.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "appcore/CommandLine.h"

namespace {

// Builds the argument list one element per word, in order, so that the cases can be written as
// plain literals.
std::vector<std::u16string> Args(std::initializer_list<const char*> words) {
    std::vector<std::u16string> out;
    for (const char* w : words) out.push_back(U16(w));
    return out;
}

std::string Shown(const std::vector<std::u16string>& arguments) {
    std::string shown;
    for (const auto& a : arguments) shown += "[" + U8(a) + "]";
    return shown.empty() ? "<none>" : shown;
}

// One expected reading of an argument list: the flags, run mode, install directory, scope and
// downgrade permission that ReadSwitches should produce.
struct SwitchCase {
    std::vector<std::u16string> arguments;
    bool silent, passive;
    int32_t runMode;
    const char* installDir;
    ScopeRequest scope;
    bool allowDowngrade;
};

TEST(CommandLine, ReadsEverySwitchInAnyCase) {
    const ScopeRequest none = ScopeRequest::None;
    // Names match in any case and a repeated switch is accepted; /passive also sets silent; "/log"
    // may take its value from the next argument; INSTALLDIR= and /DIR= whose paths differ only in
    // case are no contradiction, and the first path, "D:\x", is kept.
    const SwitchCase cases[] = {
        {Args({}), false, false, RUN_MODE_UNSET, "", none, false},
        {Args({"/s"}), true, false, RUN_MODE_UNSET, "", none, false},
        {Args({"-s"}), true, false, RUN_MODE_UNSET, "", none, false},
        {Args({"/Silent", "/S"}), true, false, RUN_MODE_UNSET, "", none, false},
        {Args({"/passive"}), true, true, RUN_MODE_UNSET, "", none, false},
        {Args({"/uninstall", "/s"}), true, false, RUN_MODE_UNINSTALL, "", none, false},
        {Args({"/Repair"}), false, false, RUN_MODE_REPAIR, "", none, false},
        {Args({"-S", "/upgrade", "/UPGRADE"}), true, false, RUN_MODE_UPGRADE, "", none, false},
        {Args({"/VERIFY"}), false, false, RUN_MODE_VERIFY, "", none, false},
        {Args({"/allusers"}), false, false, RUN_MODE_UNSET, "", ScopeRequest::AllUsers, false},
        {Args({"/CurrentUser", "/CURRENTUSER"}), false, false, RUN_MODE_UNSET, "", ScopeRequest::CurrentUser, false},
        {Args({"/AllowDowngrade", "/S"}), true, false, RUN_MODE_UNSET, "", none, true},
        {Args({"/S", "/D=C:\\Program Files\\Custom Dir"}), true, false, RUN_MODE_UNSET,
         "C:\\Program Files\\Custom Dir", none, false},
        {Args({"/dir=C:\\a b", "/S"}), true, false, RUN_MODE_UNSET, "C:\\a b", none, false},
        {Args({"INSTALLDIR=C:\\a b"}), false, false, RUN_MODE_UNSET, "C:\\a b", none, false},
        {Args({"installdir=D:\\x", "/DIR=d:\\X"}), false, false, RUN_MODE_UNSET, "D:\\x", none, false},
        // The help, the log and the marks of the uninstaller's copy are
        // switches too.
        {Args({"/?", "/LOG=C:\\日志 目录\\a.log", "/log", "C:\\b.log", "/h", "/HELP"}), false, false,
         RUN_MODE_UNSET, "", none, false},
        {Args({"/UNINSTALL", "/S", "/LOG=C:\\T\\x.log", "/UNINSTALLCOPY=C:\\T\\Uninstallation_00001234.exe",
               "/LAUNCHER=C:\\P\\uninstall.exe", "/LAUNCHERPARK=C:\\T\\Uninstallation_00005678.exe",
               "/LAUNCHERREPORT=1244"}),
         true, false, RUN_MODE_UNINSTALL, "", none, false},
    };
    // Every case must also report no invalid argument and no problem, so a switch that is refused
    // rather than misread fails here before the field checks.
    for (const SwitchCase& c : cases) {
        const CommandLineSwitches s = ReadSwitches(c.arguments);
        const std::string where = Shown(c.arguments);
        EXPECT_EQ(u"", s.invalidArgument) << where;
        EXPECT_EQ(ArgumentProblem::None, s.problem) << where;
        EXPECT_EQ(c.silent, s.silent) << where;
        EXPECT_EQ(c.passive, s.passive) << where;
        EXPECT_EQ(c.runMode, s.runMode) << where;
        EXPECT_EQ(c.installDir, U8(s.installDir)) << where;
        EXPECT_EQ(c.scope, s.scope) << where;
        EXPECT_EQ(c.allowDowngrade, s.allowDowngrade) << where;
    }
}

// Each case names the argument that should be reported, the kind of problem and, for a
// contradiction, the earlier argument it conflicts with.
TEST(CommandLine, RefusesWhatItCannotUse) {
    const struct {
        std::vector<std::u16string> arguments;
        const char* invalid;
        ArgumentProblem problem;
        const char* conflictsWith;
    } cases[] = {
        {Args({"/BOGUS", "/S"}), "/BOGUS", ArgumentProblem::Unknown, ""},
        {Args({"--silent"}), "--silent", ArgumentProblem::Unknown, ""},
        {Args({"/SILENT:yes"}), "/SILENT:yes", ArgumentProblem::Unknown, ""},
        {Args({"/SI"}), "/SI", ArgumentProblem::Unknown, ""},
        {Args({"setup"}), "setup", ArgumentProblem::Unknown, ""},
        {Args({""}), "", ArgumentProblem::Unknown, ""},
        {Args({"/UNINSTALL "}), "/UNINSTALL ", ArgumentProblem::Unknown, ""},
        {Args({"/NORESTART"}), "/NORESTART", ArgumentProblem::Unknown, ""},
        {Args({"/S=1"}), "/S=1", ArgumentProblem::TakesNoValue, ""},
        {Args({"/UNINSTALL=1"}), "/UNINSTALL=1", ArgumentProblem::TakesNoValue, ""},
        {Args({"/?=1"}), "/?=1", ArgumentProblem::TakesNoValue, ""},
        {Args({"/D="}), "/D=", ArgumentProblem::MissingValue, ""},
        {Args({"/D"}), "/D", ArgumentProblem::MissingValue, ""},
        {Args({"/DIR="}), "/DIR=", ArgumentProblem::MissingValue, ""},
        {Args({"INSTALLDIR="}), "INSTALLDIR=", ArgumentProblem::MissingValue, ""},
        {Args({"/LOG="}), "/LOG=", ArgumentProblem::MissingValue, ""},
        {Args({"/S", "/LOG"}), "/LOG", ArgumentProblem::MissingValue, ""},
        {Args({"/LOG", "/S"}), "/LOG", ArgumentProblem::MissingValue, ""},
        {Args({"/LAUNCHER"}), "/LAUNCHER", ArgumentProblem::MissingValue, ""},
        {Args({"/UNINSTALLCOPY="}), "/UNINSTALLCOPY=", ArgumentProblem::MissingValue, ""},
        {Args({"/LAUNCHERREPORT=abc"}), "/LAUNCHERREPORT=abc", ArgumentProblem::BadValue, ""},
        {Args({"/LAUNCHERREPORT=0"}), "/LAUNCHERREPORT=0", ArgumentProblem::BadValue, ""},
        {Args({"/D=C:\\a", "/S"}), "/D=C:\\a", ArgumentProblem::NotLast, ""},
        {Args({"/UNINSTALL", "/REPAIR"}), "/REPAIR", ArgumentProblem::Contradicts, "/UNINSTALL"},
        {Args({"/verify", "/S", "/upgrade"}), "/upgrade", ArgumentProblem::Contradicts, "/verify"},
        {Args({"/ALLUSERS", "/CURRENTUSER", "/S"}), "/CURRENTUSER", ArgumentProblem::Contradicts, "/ALLUSERS"},
        {Args({"/DIR=C:\\a", "INSTALLDIR=C:\\b"}), "INSTALLDIR=C:\\b", ArgumentProblem::Contradicts, "/DIR=C:\\a"},
        {Args({"INSTALLDIR=C:\\a", "/D=C:\\b"}), "/D=C:\\b", ArgumentProblem::Contradicts, "INSTALLDIR=C:\\a"},
        // The first unusable argument is the one reported.
        {Args({"/X", "/Y"}), "/X", ArgumentProblem::Unknown, ""},
    };
    // A contradiction reports the later argument and names the earlier one, so "/UNINSTALL" then
    // "/REPAIR" reports "/REPAIR". A value switch followed by another switch, as "/LOG" before
    // "/S", is MissingValue rather than taking "/S" as its path, and "/LAUNCHERREPORT=0" is a
    // BadValue just like a non-number.
    for (const auto& c : cases) {
        const CommandLineSwitches s = ReadSwitches(c.arguments);
        const std::string where = Shown(c.arguments);
        EXPECT_EQ(c.invalid, U8(s.invalidArgument)) << where;
        EXPECT_EQ(c.problem, s.problem) << where;
        EXPECT_EQ(c.conflictsWith, U8(s.conflictsWith)) << where;
    }
    // A silent switch after the unusable argument still keeps the run
    // silent: it must not ask about the command line in a box.
    EXPECT_TRUE(ReadSwitches(Args({"/BOGUS", "/S"})).silent);
    // A refused argument stops neither silent nor passive from being read from the arguments
    // around it.
    EXPECT_TRUE(ReadSwitches(Args({"/S=1", "/PASSIVE"})).passive);
}

// The problem text is empty for a usable line; otherwise it quotes the offending argument, and for
// a contradiction the earlier one as well, with no closing period.
TEST(CommandLine, ProblemTextNamesTheArgument) {
    EXPECT_EQ(u"", CommandLineProblemText(ReadSwitches(Args({"/S"}))));
    EXPECT_EQ(u"The command line cannot be used: \"/BOGUS\" is not a switch of this installer",
              CommandLineProblemText(ReadSwitches(Args({"/BOGUS"}))));
    EXPECT_EQ(u"The command line cannot be used: \"/CURRENTUSER\" contradicts \"/ALLUSERS\"",
              CommandLineProblemText(ReadSwitches(Args({"/ALLUSERS", "/CURRENTUSER"}))));
    // Whatever the kind of problem, the text contains the exact argument in double quotes.
    for (const char* bad : {"/LOG=", "/S=1", "/LAUNCHERREPORT=x"}) {
        const std::u16string text = CommandLineProblemText(ReadSwitches(Args({bad})));
        EXPECT_NE(std::u16string::npos, text.find(u"\"" + U16(bad) + u"\"")) << bad;
    }
}

// The system's splitting as far as these cases need it: blanks separate,
// quotes group, and a quote preceded by a backslash is a quote.
std::vector<std::u16string> SimpleSplit(const std::u16string& line) {
    std::vector<std::u16string> out;
    std::u16string current;
    // inArgument is kept apart from `current` so that a quoted empty pair "" still yields an empty
    // argument.
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char16_t c = line[i];
        // Only a backslash right before a quote is special: the pair becomes one literal quote and
        // both characters are consumed, while other backslashes stay, so "C:\a" keeps its
        // backslash.
        if (c == u'\\' && i + 1 < line.size() && line[i + 1] == u'"') {
            current.push_back(u'"');
            inArgument = true;
            ++i;
        } else if (c == u'"') {
            // Quotes are dropped and only switch grouping on and off, so /D="C:\a b" becomes
            // /D=C:\a b.
            quoted = !quoted;
            inArgument = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            // A run of blanks makes no empty arguments, because only an argument that has started
            // is pushed.
            if (inArgument) out.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    // Flushes the last argument, which no blank ended.
    if (inArgument) out.push_back(current);
    return out;
}

// The expected lists leave out the first word, the program's own name. A trailing "/D=" takes the
// rest of the line as one argument: "/d=C:\a  b\c  \t " keeps its inner double blank but loses its
// trailing blanks and tab. With two "/D=" only the last one takes the tail, and "/D=   " becomes
// "/D=", which ReadSwitches refuses as MissingValue.
TEST(CommandLine, InstallDirTakesTheRestOfTheLine) {
    const struct {
        const char* line;
        std::vector<std::u16string> arguments;
    } cases[] = {
        {"Setup.exe", Args({})},
        {"Setup.exe /S", Args({"/S"})},
        {"Setup.exe /S /D=C:\\Program Files\\Custom Dir", Args({"/S", "/D=C:\\Program Files\\Custom Dir"})},
        {"\"C:\\Down loads\\Setup.exe\" /s /d=C:\\a  b\\c  \t ", Args({"/s", "/d=C:\\a  b\\c"})},
        {"Setup.exe /D=C:\\x /D=C:\\y z", Args({"/D=C:\\x", "/D=C:\\y z"})},
        {"Setup.exe /D=\"C:\\a b\"", Args({"/D=C:\\a b"})},
        {"Setup.exe /D=", Args({"/D="})},
        {"Setup.exe /D=   ", Args({"/D="})},
        // Parts of the path that look like no switch stay in it.
        {"Setup.exe /D=C:\\Games\\A - B 2", Args({"/D=C:\\Games\\A - B 2"})},
        // Another switch after it: split as usual, so that ReadSwitches
        // finds the "/D=" before it.
        {"Setup.exe /D=C:\\a b /S", Args({"/D=C:\\a", "b", "/S"})},
        {"Setup.exe /D=C:\\a -s", Args({"/D=C:\\a", "-s"})},
        {"Setup.exe /D=C:\\a INSTALLDIR=C:\\b", Args({"/D=C:\\a", "INSTALLDIR=C:\\b"})},
        // Inside a quoted argument " /D=" begins no argument.
        {"Setup.exe \"/LOG=C:\\x /D=y.log\" /S", Args({"/LOG=C:\\x /D=y.log", "/S"})},
        {"Setup.exe \"/D=C:\\a b\"", Args({"/D=C:\\a b"})},
        {"Setup.exe \"/LOG=a /D=b\" \"/D=C:\\c\"", Args({"/LOG=a /D=b", "/D=C:\\c"})},
        {"Setup.exe /DIR=\"C:\\a b\" INSTALLDIR=\"C:\\c d\"", Args({"/DIR=C:\\a b", "INSTALLDIR=C:\\c d"})},
    };
    for (const auto& c : cases) {
        // The splitter is passed in, so these cases run on SimpleSplit and not on the system's
        // splitting.
        const std::vector<std::u16string> got = CommandLineArguments(U16(c.line), &SimpleSplit);
        EXPECT_EQ(Shown(c.arguments), Shown(got)) << c.line;
    }

    // The whole road: the tail is the install directory; a tail before a
    // switch is refused.
    CommandLineSwitches s = ReadSwitches(
        CommandLineArguments(u"Setup.exe /S /D=C:\\Program Files\\Custom Dir", &SimpleSplit));
    EXPECT_EQ(u"", s.invalidArgument);
    EXPECT_EQ(u"C:\\Program Files\\Custom Dir", s.installDir);
    s = ReadSwitches(CommandLineArguments(u"Setup.exe /D=C:\\a b /S", &SimpleSplit));
    EXPECT_EQ(ArgumentProblem::NotLast, s.problem);
    EXPECT_EQ(u"/D=C:\\a", s.invalidArgument);
}

// As the cases show, "uninstall.exe" is matched in any case anywhere in the text after the last
// backslash, so "MyUninstall.exe.bak" and "uninstall.exe2" match while "uninstall.ex" and "un
// install.exe" do not. A path with no backslash, or one that ends in a backslash, never matches.
TEST(CommandLine, FileNameRule) {
    const struct {
        const char16_t* path;
        bool uninstaller;
    } cases[] = {
        {u"C:\\Temp\\Setup.exe", false},
        {u"C:\\Program Files\\App\\uninstall.exe", true},
        {u"C:\\Program Files\\App\\Uninstall.exe", true},
        {u"C:\\Program Files\\App\\UNINSTALL.EXE", true},
        {u"C:\\App\\MyUninstall.exe.bak", true},
        {u"C:\\App\\uninstall.exe2", true},
        {u"C:\\App\\uninstall.ex", false},
        {u"C:\\App\\un install.exe", false},
        // Only the file name counts, not the directories above it.
        {u"C:\\uninstall.exe\\Setup.exe", false},
        // No backslash: the rule does not apply.
        {u"uninstall.exe", false},
        {u"", false},
        {u"C:\\App\\", false},
    };
    for (const auto& c : cases) {
        std::u16string path(c.path);
        // The path is narrowed one unit at a time for the failure message, which reads correctly
        // for these ASCII paths.
        EXPECT_EQ(IsUninstallerFileName(path), c.uninstaller) << std::string(path.begin(), path.end());
    }
}

TEST(CommandLine, RunModeFromSwitchOrFileName) {
    CommandLineSwitches none;
    // With no mode switch the file name decides: an uninstaller name gives RUN_MODE_UNINSTALLER,
    // and any other name, an empty path included, gives RUN_MODE_INSTALL.
    EXPECT_EQ(ChooseRunMode(none, u"C:\\Temp\\Setup.exe"), RUN_MODE_INSTALL);
    EXPECT_EQ(ChooseRunMode(none, u"C:\\App\\Uninstall.exe"), RUN_MODE_UNINSTALLER);
    EXPECT_EQ(ChooseRunMode(none, u""), RUN_MODE_INSTALL);

    // A mode switch decides; the file name is not looked at.
    CommandLineSwitches uninstall;
    // An explicit mode wins even over an uninstaller file name, so the uninstaller's copy can be
    // started for a repair.
    uninstall.runMode = RUN_MODE_UNINSTALL;
    EXPECT_EQ(ChooseRunMode(uninstall, u"C:\\App\\Uninstall.exe"), RUN_MODE_UNINSTALL);
    CommandLineSwitches repair;
    repair.runMode = RUN_MODE_REPAIR;
    EXPECT_EQ(ChooseRunMode(repair, u"C:\\App\\Uninstall.exe"), RUN_MODE_REPAIR);
}

TEST(CommandLine, RelaunchParameters) {
    // The silent flag only appends " /S" after "/UNINSTALL".
    EXPECT_EQ(RelaunchParameters(false), u"/UNINSTALL");
    EXPECT_EQ(RelaunchParameters(true), u"/UNINSTALL /S");
    // What the launcher gives its copy reads back without a problem.
    EXPECT_EQ(u"", ReadSwitches(Args({"/UNINSTALL", "/S"})).invalidArgument);
}

}  // namespace

/*
 * Turns the installer's command line into a CommandLineSwitches record and decides the run mode.
 * CommandLineArguments first splits the raw line with the given splitter and rebuilds a trailing
 * "/D=" so that its path keeps its spaces. ReadSwitches then walks those arguments once with a
 * SwitchReader, which lets the unattended-switch classifier claim each argument first and
 * otherwise matches it against the flag and directory tables. The reader records the first
 * unusable argument and still reads the rest. ChooseRunMode combines the switches with the
 * module's file name; the remaining functions give the log text and the relaunch parameters.
 */
#include "appcore/CommandLine.h"

#include "appcore/UnattendedSwitches.h"

namespace {

// Only ASCII A to Z are folded; every other character, including letters outside ASCII, compares
// exactly.
char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// True only when both end together: "/s" equals "/S", but "/SX" and "/" do not.
bool EqualsIgnoringCase(const std::u16string& text, const char16_t* literal) {
    size_t i = 0;
    for (; i < text.size() && literal[i] != 0; ++i) {
        if (FoldAscii(text[i]) != FoldAscii(literal[i])) return false;
    }
    return i == text.size() && literal[i] == 0;
}

// False when `text` ends before `prefix` does, so a prefix that runs past the end never matches.
bool StartsIgnoringCase(const std::u16string& text, size_t offset, const char16_t* prefix) {
    for (size_t i = 0; prefix[i] != 0; ++i) {
        if (offset + i >= text.size() || FoldAscii(text[offset + i]) != FoldAscii(prefix[i])) return false;
    }
    return true;
}

// Sizes are compared first, then the text with ASCII case folding. "C:\App" and "c:\APP" count as
// the same directory; "C:\App\" and "C:\App" do not.
bool SamePathText(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && EqualsIgnoringCase(a, b.c_str());
}

// Only space and tab count as blanks in the "/D=" scan.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Paths are bounded to the system's 260 characters including the NUL.
constexpr size_t kMaxPathChars = 259;

// The switches that take no value.
enum class Flag { Silent, Passive, Uninstall, Repair, Upgrade, Verify, AllUsers, CurrentUser, AllowDowngrade };
// Several names may share one flag (/S, /SILENT, -S). A name matches only as the whole text before
// any "=".
const struct {
    const char16_t* name;
    Flag flag;
} kFlags[] = {
    {u"/S", Flag::Silent},
    {u"/SILENT", Flag::Silent},
    {u"-S", Flag::Silent},
    {u"/PASSIVE", Flag::Passive},
    {u"/UNINSTALL", Flag::Uninstall},
    {u"/REPAIR", Flag::Repair},
    {u"/UPGRADE", Flag::Upgrade},
    {u"/VERIFY", Flag::Verify},
    {u"/ALLUSERS", Flag::AllUsers},
    {u"/CURRENTUSER", Flag::CurrentUser},
    {u"/ALLOWDOWNGRADE", Flag::AllowDowngrade},
};

// The switches whose value is the install directory.
const char16_t* const kDirectorySwitches[] = {u"/D", u"/DIR", u"INSTALLDIR"};

// Holds a reference to the argument list, so the list must outlive the reader; ReadSwitches
// creates and uses it within one expression.
class SwitchReader {
public:
    explicit SwitchReader(const std::vector<std::u16string>& arguments) : arguments_(arguments) {}

    // `used` starts at 1 for each argument. The classifier may raise it to take the next argument
    // as a value, as with "/LOG path", and the loop then skips that argument.
    CommandLineSwitches Read() {
        for (size_t i = 0; i < arguments_.size();) {
            size_t used = 1;
            ReadOne(i, used);
            i += used;
        }
        return switches_;
    }

private:
    void ReadOne(size_t index, size_t& used) {
        const std::u16string& argument = arguments_[index];
        // The unattended classifier sees each argument first, and only NotMine goes on to this
        // reader's tables. Its refusals are recorded with this argument's text.
        switch (ClassifyUnattendedArgument(arguments_, index, used)) {
        case UnattendedArgument::Fine: return;
        case UnattendedArgument::MissingValue: return Refuse(argument, ArgumentProblem::MissingValue);
        case UnattendedArgument::TakesNoValue: return Refuse(argument, ArgumentProblem::TakesNoValue);
        case UnattendedArgument::BadValue: return Refuse(argument, ArgumentProblem::BadValue);
        case UnattendedArgument::NotMine: break;
        }
        // Reset because the classifier may have changed `used` before answering NotMine.
        used = 1;
        const size_t equals = argument.find(u'=');
        // The name is the text before the first "="; with no "=" it is the whole argument. So
        // "/S=1" has the name "/S" and is refused as TakesNoValue.
        const std::u16string name = argument.substr(0, equals);
        for (const auto& known : kFlags) {
            if (!EqualsIgnoringCase(name, known.name)) continue;
            if (equals != std::u16string::npos) return Refuse(argument, ArgumentProblem::TakesNoValue);
            return SetFlag(known.flag, argument);
        }
        for (const char16_t* known : kDirectorySwitches) {
            if (!EqualsIgnoringCase(name, known)) continue;
            // "/DIR", "/DIR=" and a "/D=" with nothing after it all lack their value.
            if (equals == std::u16string::npos || equals + 1 == argument.size())
                return Refuse(argument, ArgumentProblem::MissingValue);
            // Everything after "/D=" is the path: nothing may follow it.
            if (EqualsIgnoringCase(name, u"/D") && index + 1 != arguments_.size())
                return Refuse(argument, ArgumentProblem::NotLast);
            // The value keeps its case and any further "=" signs: "/DIR=C:\a=b" gives "C:\a=b".
            return SetInstallDir(argument.substr(equals + 1), argument);
        }
        Refuse(argument, ArgumentProblem::Unknown);
    }

    // /PASSIVE also sets silent, so it needs no /S. Mode and scope flags go through setters that
    // check for contradictions; the other flags only turn something on, so repeating them is
    // harmless.
    void SetFlag(Flag flag, const std::u16string& argument) {
        switch (flag) {
        case Flag::Silent: switches_.silent = true; break;
        case Flag::Passive:
            switches_.passive = true;
            switches_.silent = true;
            break;
        case Flag::Uninstall: return SetRunMode(RUN_MODE_UNINSTALL, argument);
        case Flag::Repair: return SetRunMode(RUN_MODE_REPAIR, argument);
        case Flag::Upgrade: return SetRunMode(RUN_MODE_UPGRADE, argument);
        case Flag::Verify: return SetRunMode(RUN_MODE_VERIFY, argument);
        case Flag::AllUsers: return SetScope(ScopeRequest::AllUsers, argument);
        case Flag::CurrentUser: return SetScope(ScopeRequest::CurrentUser, argument);
        case Flag::AllowDowngrade: switches_.allowDowngrade = true; break;
        }
    }

    // Example: "/REPAIR /UNINSTALL" refuses "/UNINSTALL" as contradicting "/REPAIR", and runMode
    // keeps REPAIR. "/REPAIR /REPAIR" is fine and keeps the first argument as the one quoted
    // later.
    void SetRunMode(int32_t mode, const std::u16string& argument) {
        if (switches_.runMode != RUN_MODE_UNSET && switches_.runMode != mode)
            return Contradict(argument, modeArgument_);
        if (switches_.runMode == RUN_MODE_UNSET) modeArgument_ = argument;
        switches_.runMode = mode;
    }

    // The same rule as SetRunMode, applied to /ALLUSERS against /CURRENTUSER.
    void SetScope(ScopeRequest scope, const std::u16string& argument) {
        if (switches_.scope != ScopeRequest::None && switches_.scope != scope)
            return Contradict(argument, scopeArgument_);
        if (switches_.scope == ScopeRequest::None) scopeArgument_ = argument;
        switches_.scope = scope;
    }

    // A second directory equal by SamePathText is ignored, so the first spelling is kept. A
    // different directory contradicts the argument that set the first one.
    void SetInstallDir(const std::u16string& directory, const std::u16string& argument) {
        if (!switches_.installDir.empty() && !SamePathText(switches_.installDir, directory))
            return Contradict(argument, directoryArgument_);
        if (!switches_.installDir.empty()) return;  // the same one again
        directoryArgument_ = argument;
        switches_.installDir = directory;
    }

    void Contradict(const std::u16string& argument, const std::u16string& earlier) {
        // Checked here as well as in Refuse so that an earlier problem stays intact. Without it,
        // conflictsWith would be overwritten while invalidArgument still named the earlier
        // argument.
        if (switches_.problem != ArgumentProblem::None) return;
        Refuse(argument, ArgumentProblem::Contradicts);
        switches_.conflictsWith = earlier;
    }

    // The first unusable argument is the one reported.
    void Refuse(const std::u16string& argument, ArgumentProblem problem) {
        if (switches_.problem != ArgumentProblem::None) return;
        switches_.problem = problem;
        switches_.invalidArgument = argument;
    }

    const std::vector<std::u16string>& arguments_;
    CommandLineSwitches switches_;
    // The argument that first set the mode, the scope and the directory, quoted as conflictsWith
    // when a later argument contradicts it.
    std::u16string modeArgument_, scopeArgument_, directoryArgument_;
};

// True when an argument that follows "/D=" is meant as a switch rather than
// as a part of the path.
bool LooksLikeSwitch(const std::u16string& argument) {
    // An empty argument, such as a quoted "" on the line, counts as part of the path.
    if (argument.empty()) return false;
    if (argument[0] == u'/') return true;
    // A "-" followed by an ASCII letter, as in "-S", is a switch; "-1" or a lone "-" may belong to
    // a path.
    if (argument[0] == u'-' && argument.size() > 1) {
        const char16_t c = FoldAscii(argument[1]);
        if (c >= u'a' && c <= u'z') return true;
    }
    return StartsIgnoringCase(argument, 0, u"INSTALLDIR=");
}

}  // namespace

CommandLineSwitches ReadSwitches(const std::vector<std::u16string>& arguments) {
    return SwitchReader(arguments).Read();
}

std::vector<std::u16string> CommandLineArguments(const std::u16string& commandLine,
                                                 CommandLineSplitter split) {
    // The splitter's first item is the program path; it is dropped here and from every later
    // split.
    std::vector<std::u16string> all = split(commandLine);
    if (!all.empty()) all.erase(all.begin());
    // The last "/D=" that begins an argument: splitting the line up to it
    // gives exactly the arguments before it, and the whole line has it next.
    for (size_t at = commandLine.size(); at-- > 1;) {
        // The scan runs from the end, so the first hit is the last "/D=" that follows a space or
        // tab; position 0 is never tried. A hit that fails any later check leads on to an earlier
        // "/D=".
        if (!IsBlank(commandLine[at - 1]) || !StartsIgnoringCase(commandLine, at, u"/D=")) continue;
        std::vector<std::u16string> before = split(commandLine.substr(0, at));
        if (!before.empty()) before.erase(before.begin());
        // `count` is the index the "/D=" argument must have in `all` if this position really
        // starts it.
        const size_t count = before.size();
        if (count >= all.size() || !StartsIgnoringCase(all[count], 0, u"/D=")) continue;
        // And the argument split from here is that one: a " /D=" inside
        // quotes that an earlier argument opened is not.
        const std::vector<std::u16string> from = split(u"x " + commandLine.substr(at));
        // "x " stands in as a program path so that from[1] is the first argument of the rest. A
        // mismatch means the position lay inside an earlier quoted argument.
        if (from.size() < 2 || from[1] != all[count]) continue;
        // If any later split argument looks like a switch, the plain split is returned, leaving
        // "/D=..." before it for ReadSwitches to refuse as NotLast.
        for (size_t i = count + 1; i < all.size(); ++i)
            if (LooksLikeSwitch(all[i])) return all;

        // Example: `setup.exe /S /D=C:\My Apps  ` gives the path "C:\My Apps" after trimming, and
        // the result ["/S", "/D=C:\My Apps"].
        std::u16string path = commandLine.substr(at + 3);
        while (!path.empty() && IsBlank(path.back())) path.pop_back();
        // Quotes are removed only when the first and last characters are quotes and no other quote
        // lies between them: `"C:\a b"` becomes `C:\a b`, while `"C:\a" "b"` stays as written.
        if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"' &&
            path.find(u'"', 1) == path.size() - 1)
            path = path.substr(1, path.size() - 2);
        // The prefix is copied from the line, so "/d=" keeps the case as typed. An empty path
        // leaves "/D=", which ReadSwitches refuses as MissingValue.
        before.push_back(commandLine.substr(at, 3) + path);
        return before;
    }
    // With no usable "/D=", the plain split is the answer.
    return all;
}

// English only, for the log. It words the same problems as the English InvalidCommandLineText,
// without a final stop and with NotLast's reason after a colon.
std::u16string CommandLineProblemText(const CommandLineSwitches& switches) {
    if (switches.problem == ArgumentProblem::None) return std::u16string();
    const std::u16string argument = u"\"" + switches.invalidArgument + u"\"";
    std::u16string why;
    switch (switches.problem) {
    case ArgumentProblem::None: break;
    case ArgumentProblem::Unknown: why = argument + u" is not a switch of this installer"; break;
    case ArgumentProblem::MissingValue: why = argument + u" lacks its value"; break;
    case ArgumentProblem::TakesNoValue: why = argument + u" takes no value"; break;
    case ArgumentProblem::BadValue: why = argument + u" has a value that cannot be used"; break;
    case ArgumentProblem::Contradicts:
        why = argument + u" contradicts \"" + switches.conflictsWith + u"\"";
        break;
    case ArgumentProblem::NotLast:
        why = argument + u" must be the last argument: everything after /D= is the install directory";
        break;
    }
    return u"The command line cannot be used: " + why;
}

bool IsUninstallerFileName(const std::u16string& modulePath) {
    // Only a backslash separates folders here, so a path that uses only "/" has no file name and
    // gives false.
    size_t slash = modulePath.rfind(u'\\');
    if (slash == std::u16string::npos) return false;
    // The name is cut to 259 characters before the search.
    std::u16string name = modulePath.substr(slash + 1, kMaxPathChars);
    for (char16_t& c : name) c = FoldAscii(c);
    // The match is on a substring: "MyUninstall.exe", "uninstall.exe.tmp" and "UNINSTALL.EXE" all
    // match.
    return name.find(u"uninstall.exe") != std::u16string::npos;
}

int32_t ChooseRunMode(const CommandLineSwitches& switches, const std::u16string& modulePath) {
    // An explicit mode switch wins over the file name, so "/REPAIR" on a file named uninstall.exe
    // repairs.
    if (switches.runMode != RUN_MODE_UNSET) return switches.runMode;
    return IsUninstallerFileName(modulePath) ? RUN_MODE_UNINSTALLER : RUN_MODE_INSTALL;
}

std::u16string RelaunchParameters(bool silent) {
    std::u16string parameters = u"/UNINSTALL";
    // Example: a silent run gives "/UNINSTALL /S".
    if (silent) parameters += u" /S";
    return parameters;
}

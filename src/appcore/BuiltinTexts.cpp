/*
 * Builds the installer's fixed message texts in English or Chinese, choosing the language from the
 * primary-language bits of a Windows language id. Two private tables turn a PrepareFailure into a
 * short reason in either language. PrepareFailureReason always takes the English reason for the
 * log, while PrepareFailureText wraps the chosen language's reason in a box message whose framing
 * depends on the failure. The other functions are caption and body pairs for the help box, an
 * unusable command line, undo progress, an uninstall that finds nothing installed and the wizard's
 * scope choice. None of them keeps state.
 */
#include "appcore/BuiltinTexts.h"

namespace {

// The low ten bits of a Windows language id are its primary language and the higher bits pick the
// sublanguage, so masking makes every variant of one language compare equal.
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kLanguageChinese = 0x04;

// A short English reason with no capital and no final stop, since callers splice it after a colon
// and add their own ending. ValueMissing appends `detail`, the missing value's name, and
// ShapeRefused is `detail` alone; every other case ignores `detail`.
std::u16string ReasonEnglish(PrepareFailure failure, const std::u16string& detail) {
    switch (failure) {
    case PrepareFailure::None: return u"no failure";
    case PrepareFailure::TempDirectory: return u"the temporary folder cannot be written";
    case PrepareFailure::PackageMissing: return u"the installer carries no package";
    case PrepareFailure::PackageDamaged: return u"the package is damaged or truncated";
    case PrepareFailure::InstallerDamaged: return u"the installer is damaged: its package fails its check";
    case PrepareFailure::ScriptNotLoaded: return u"the setup script cannot be read";
    case PrepareFailure::ScriptUnresolved: return u"the setup script uses a variable that is not defined";
    case PrepareFailure::ValueMissing: return u"the setup script has no " + detail;
    case PrepareFailure::VersionInvalid: return u"the setup script's Version is not a version";
    case PrepareFailure::ScopeInvalid: return u"the setup script's Scope is none of machine, user, both";
    case PrepareFailure::ShapeRefused: return detail;
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to
    // PrepareFailure.
    return u"unknown";
}

// The Chinese twin of ReasonEnglish, with the same case split. For ShapeRefused it puts a fixed
// phrase before `detail` instead of returning `detail` bare.
std::u16string ReasonChinese(PrepareFailure failure, const std::u16string& detail) {
    switch (failure) {
    case PrepareFailure::None: return u"没有错误";
    case PrepareFailure::TempDirectory: return u"无法写入临时文件夹";
    case PrepareFailure::PackageMissing: return u"安装程序中没有安装包";
    case PrepareFailure::PackageDamaged: return u"安装包已损坏或不完整";
    case PrepareFailure::InstallerDamaged: return u"安装程序已损坏，安装包未通过校验";
    case PrepareFailure::ScriptNotLoaded: return u"无法读取安装脚本";
    case PrepareFailure::ScriptUnresolved: return u"安装脚本使用了未定义的变量";
    case PrepareFailure::ValueMissing: return u"安装脚本缺少 " + detail;
    case PrepareFailure::VersionInvalid: return u"安装脚本的 Version 不是有效的版本号";
    case PrepareFailure::ScopeInvalid: return u"安装脚本的 Scope 不是 machine、user 或 both";
    case PrepareFailure::ShapeRefused: return u"无法使用该安装目录或安装范围：" + detail;
    }
    return u"未知错误";
}

}  // namespace

// Example: ids 0x0404 and 0x0804 both mask to 0x004 and give Chinese, while 0x0409 masks to 0x009
// and gives English. Any id whose low ten bits are not 0x004 falls back to English; there is no
// third language.
BuiltinLanguage BuiltinLanguageFor(uint16_t languageId) {
    return (languageId & kPrimaryLanguageMask) == kLanguageChinese ? BuiltinLanguage::Chinese
                                                                   : BuiltinLanguage::English;
}

// Takes no language, so the log reason is English whatever the system language is.
std::u16string PrepareFailureReason(PrepareFailure failure, const std::u16string& detail) {
    return ReasonEnglish(failure, detail);
}

std::u16string PrepareFailureCaption(BuiltinLanguage language) {
    return language == BuiltinLanguage::Chinese ? u"安装程序" : u"Setup";
}

// The shape of the text is chosen by the failure before the language. A damaged installer gets a
// fixed sentence with no reason, a refused shape gets the reason alone, and every other failure
// gets the reason followed by the advice to get the installer again.
std::u16string PrepareFailureText(BuiltinLanguage language, PrepareFailure failure,
                                  const std::u16string& detail) {
    // `detail` plays no part here; the sentence is the same for every damaged package.
    if (failure == PrepareFailure::InstallerDamaged) {
        return language == BuiltinLanguage::Chinese ? u"安装程序已损坏，请重新下载"
                                                    : u"The installer is damaged; download it again";
    }
    // A directory or scope the run cannot use is the command line's or the
    // machine's matter, not a damaged download's.
    if (failure == PrepareFailure::ShapeRefused) {
        // The English branch uses `detail` directly, which is what ReasonEnglish returns for
        // ShapeRefused. The Chinese branch goes through ReasonChinese to get its prefix.
        return language == BuiltinLanguage::Chinese ? u"安装程序无法继续：" + ReasonChinese(failure, detail) + u"。"
                                                    : u"Setup cannot go on: " + detail + u".";
    }
    // Example: PackageMissing in English reads "The installer cannot start: the installer carries
    // no package." followed by a blank line and the advice to download again.
    if (language == BuiltinLanguage::Chinese) {
        return u"安装程序无法启动：" + ReasonChinese(failure, detail) +
               u"。\n\n安装程序文件可能已损坏或下载不完整，请重新获取后再试。";
    }
    return u"The installer cannot start: " + ReasonEnglish(failure, detail) +
           u".\n\nThe installer file may be damaged or incompletely downloaded. "
           u"Get it again and retry.";
}

std::u16string HelpCaption(BuiltinLanguage language) {
    return language == BuiltinLanguage::Chinese ? u"安装程序命令行" : u"Setup command line";
}

// Each line is a switch, a tab and its meaning, followed by the exit codes. The switch names stay
// untranslated in the Chinese text.
std::u16string HelpText(BuiltinLanguage language) {
    if (language == BuiltinLanguage::Chinese) {
        return u"Setup.exe [/S | /PASSIVE] [/D=目录] [/ALLUSERS | /CURRENTUSER] [/LOG=文件]\n"
               u"          [/UNINSTALL | /REPAIR | /UPGRADE | /VERIFY]\n\n"
               u"/S, /SILENT, -S\t静默运行，不显示窗口，不提问\n"
               u"/PASSIVE\t不提问，只显示进度，结束后自动关闭\n"
               u"/D=目录\t安装到该目录；必须是最后一个参数，目录中可含空格，不加引号\n"
               u"/DIR=目录\t安装到该目录（含空格时加引号：/DIR=\"C:\\My Apps\"）\n"
               u"INSTALLDIR=目录\t同 /DIR=\n"
               u"/ALLUSERS\t为本机所有用户安装（需要管理员权限）\n"
               u"/CURRENTUSER\t只为当前用户安装\n"
               u"/ALLOWDOWNGRADE\t静默运行时允许用本版本替换已安装的更高版本\n"
               u"/UNINSTALL\t卸载已安装的产品\n"
               u"/REPAIR\t修复已安装的同一版本：恢复缺失或被更改的文件和注册表值\n"
               u"/UPGRADE\t只升级已安装的较低版本；未安装时不做任何更改\n"
               u"/VERIFY\t检查已安装的产品是否与安装时一致，不做任何更改\n"
               u"/LOG=文件, /LOG 文件\t日志写入该文件（默认在临时文件夹中，以产品名和开始时间命名）\n"
               u"/?, /H, /HELP\t显示本说明\n\n"
               u"退出码：\n"
               u"0\t成功\n"
               u"3010\t成功，重新启动后完成\n"
               u"1602\t用户已取消\n"
               u"1603\t失败（详见日志）；计算机保持运行前的状态\n"
               u"1605\t该产品未安装（/REPAIR、/UPGRADE、/VERIFY、/UNINSTALL）\n"
               u"1618\t该产品的另一个安装程序正在运行\n"
               u"1638\t已安装的是另一个版本（/REPAIR；静默运行时已安装更高版本）\n"
               u"1639\t命令行无效：未知、格式错误或相互矛盾的参数，或无法使用的安装目录；未做任何更改";
    }
    // The English branch lists the same switches and exit codes, line for line, as the Chinese
    // one.
    return u"Setup.exe [/S | /PASSIVE] [/D=dir] [/ALLUSERS | /CURRENTUSER] [/LOG=file]\n"
           u"          [/UNINSTALL | /REPAIR | /UPGRADE | /VERIFY]\n\n"
           u"/S, /SILENT, -S\tRun without windows and without questions\n"
           u"/PASSIVE\tRun without questions, showing only the progress; the window closes by itself\n"
           u"/D=dir\tInstall into this directory; the last argument, spaces allowed, no quotes\n"
           u"/DIR=dir\tInstall into this directory (quoted when it has spaces: /DIR=\"C:\\My Apps\")\n"
           u"INSTALLDIR=dir\tThe same as /DIR=\n"
           u"/ALLUSERS\tInstall for every user of the machine (needs administrator rights)\n"
           u"/CURRENTUSER\tInstall for the current user only\n"
           u"/ALLOWDOWNGRADE\tLet a silent run replace a newer installed version with this one\n"
           u"/UNINSTALL\tRemove the installed product\n"
           u"/REPAIR\tRestore the installed version's missing or changed files and registry values\n"
           u"/UPGRADE\tOnly upgrade an older installed version; with none installed, change nothing\n"
           u"/VERIFY\tCheck the installed product against what was installed, changing nothing\n"
           u"/LOG=file, /LOG file\tWrite the log to this file (by default in the temporary "
           u"folder, named after the product and the start time)\n"
           u"/?, /H, /HELP\tShow this help\n\n"
           u"Exit codes:\n"
           u"0\tSuccess\n"
           u"3010\tSuccess; a restart completes it\n"
           u"1602\tCancelled by the user\n"
           u"1603\tFailed (the log tells why); the machine is as it was before\n"
           u"1605\tThe product is not installed (/REPAIR, /UPGRADE, /VERIFY, /UNINSTALL)\n"
           u"1618\tAnother installation of this product is running\n"
           u"1638\tAnother version of the product is installed (/REPAIR; a newer one in a silent run)\n"
           u"1639\tThe command line cannot be used: an unknown, malformed or contradicting argument, "
           u"or an install directory that cannot be used; nothing was changed";
}

// Both names are wrapped in double quotes; `other` is used only for Contradicts. Example: "/BOGUS"
// with Unknown in English gives: The command line cannot be used: "/BOGUS" is not a switch of this
// installer.
std::u16string InvalidCommandLineText(BuiltinLanguage language, const CommandLineSwitches& switches) {
    const std::u16string argument = u"\"" + switches.invalidArgument + u"\"";
    const std::u16string other = u"\"" + switches.conflictsWith + u"\"";
    const bool chinese = language == BuiltinLanguage::Chinese;
    switch (switches.problem) {
    // No problem yields empty text, so the caller can tell there is nothing to show.
    case ArgumentProblem::None: return std::u16string();
    case ArgumentProblem::Unknown:
        return chinese ? u"命令行无效：" + argument + u" 不是本安装程序的参数。"
                       : u"The command line cannot be used: " + argument + u" is not a switch of this installer.";
    case ArgumentProblem::MissingValue:
        return chinese ? u"命令行无效：" + argument + u" 缺少值。"
                       : u"The command line cannot be used: " + argument + u" lacks its value.";
    case ArgumentProblem::TakesNoValue:
        return chinese ? u"命令行无效：" + argument + u" 不带值。"
                       : u"The command line cannot be used: " + argument + u" takes no value.";
    case ArgumentProblem::BadValue:
        return chinese ? u"命令行无效：" + argument + u" 的值无法使用。"
                       : u"The command line cannot be used: " + argument + u" has a value that cannot be used.";
    case ArgumentProblem::Contradicts:
        return chinese ? u"命令行无效：" + argument + u" 与 " + other + u" 相互矛盾。"
                       : u"The command line cannot be used: " + argument + u" contradicts " + other + u".";
    // The argument named here is the "/D=" itself, not the switch after it, so the text explains
    // that everything after /D= is the directory.
    case ArgumentProblem::NotLast:
        return chinese ? u"命令行无效：" + argument + u" 必须是最后一个参数（/D= 之后的全部内容都是安装目录）。"
                       : u"The command line cannot be used: " + argument +
                             u" must be the last argument (everything after /D= is the install directory).";
    }
    // Reached only for a value outside the enumerators.
    return std::u16string();
}

std::u16string CancellingText(BuiltinLanguage language) {
    if (language == BuiltinLanguage::Chinese) return u"正在取消，正在撤销已做的更改……";
    return u"Cancelling: undoing the changes made so far...";
}

std::u16string RollingBackText(BuiltinLanguage language) {
    if (language == BuiltinLanguage::Chinese) return u"安装未能完成，正在撤销已做的更改……";
    return u"The run could not be completed: undoing the changes made so far...";
}

std::u16string NotInstalledCaption(BuiltinLanguage language) {
    return language == BuiltinLanguage::Chinese ? u"卸载程序" : u"Uninstall";
}

// `product` is put first, unquoted, in both languages.
std::u16string NotInstalledText(BuiltinLanguage language, const std::u16string& product) {
    if (language == BuiltinLanguage::Chinese) return product + u" 未安装在此计算机上，无需卸载。";
    return product + u" is not installed on this computer: there is nothing to uninstall.";
}

std::u16string ScopeChoiceMachineText(BuiltinLanguage language) {
    // In Windows control text the "&" marks the keyboard accelerator letter: "&A" after the
    // Chinese text, and "&all" in English.
    if (language == BuiltinLanguage::Chinese) return u"为此计算机的所有用户安装(&A)（需要管理员权限）";
    return u"Install for &all users of this computer (needs administrator rights)";
}

std::u16string ScopeChoiceUserText(BuiltinLanguage language) {
    if (language == BuiltinLanguage::Chinese) return u"仅为我安装(&M)";
    return u"Install only for &me";
}

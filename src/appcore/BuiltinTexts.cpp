#include "appcore/BuiltinTexts.h"

namespace {

constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kLanguageChinese = 0x04;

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
    return u"unknown";
}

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

BuiltinLanguage BuiltinLanguageFor(uint16_t languageId) {
    return (languageId & kPrimaryLanguageMask) == kLanguageChinese ? BuiltinLanguage::Chinese
                                                                   : BuiltinLanguage::English;
}

std::u16string PrepareFailureReason(PrepareFailure failure, const std::u16string& detail) {
    return ReasonEnglish(failure, detail);
}

std::u16string PrepareFailureCaption(BuiltinLanguage language) {
    return language == BuiltinLanguage::Chinese ? u"安装程序" : u"Setup";
}

std::u16string PrepareFailureText(BuiltinLanguage language, PrepareFailure failure,
                                  const std::u16string& detail) {
    if (failure == PrepareFailure::InstallerDamaged) {
        return language == BuiltinLanguage::Chinese ? u"安装程序已损坏，请重新下载"
                                                    : u"The installer is damaged; download it again";
    }
    // A directory or scope the run cannot use is the command line's or the
    // machine's matter, not a damaged download's.
    if (failure == PrepareFailure::ShapeRefused) {
        return language == BuiltinLanguage::Chinese ? u"安装程序无法继续：" + ReasonChinese(failure, detail) + u"。"
                                                    : u"Setup cannot go on: " + detail + u".";
    }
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

std::u16string HelpText(BuiltinLanguage language) {
    if (language == BuiltinLanguage::Chinese) {
        return u"Setup.exe [/S] [/LOG=文件] [/UNINSTALL | /REPAIR | /VERIFY]\n\n"
               u"/S, /SILENT, -S\t静默运行，不显示窗口，不提问\n"
               u"/UNINSTALL\t卸载已安装的产品\n"
               u"/REPAIR\t修复已安装的同一版本：恢复缺失或被更改的文件和注册表值\n"
               u"/VERIFY\t检查已安装的产品是否与安装时一致，不做任何更改\n"
               u"/LOG=文件, /LOG 文件\t日志写入该文件（默认在临时文件夹中，以产品名和开始时间命名）\n"
               u"/?, /H, /HELP\t显示本说明\n\n"
               u"退出码：\n"
               u"0\t成功\n"
               u"3010\t成功，重新启动后完成\n"
               u"1602\t用户已取消\n"
               u"1603\t失败（详见日志）；计算机保持运行前的状态\n"
               u"1605\t该产品未安装（/REPAIR、/VERIFY）\n"
               u"1618\t该产品的另一个安装程序正在运行\n"
               u"1638\t已安装的是另一个版本（/REPAIR）";
    }
    return u"Setup.exe [/S] [/LOG=file] [/UNINSTALL | /REPAIR | /VERIFY]\n\n"
           u"/S, /SILENT, -S\tRun without windows and without questions\n"
           u"/UNINSTALL\tRemove the installed product\n"
           u"/REPAIR\tRestore the installed version's missing or changed files and registry values\n"
           u"/VERIFY\tCheck the installed product against what was installed, changing nothing\n"
           u"/LOG=file, /LOG file\tWrite the log to this file (by default in the temporary "
           u"folder, named after the product and the start time)\n"
           u"/?, /H, /HELP\tShow this help\n\n"
           u"Exit codes:\n"
           u"0\tSuccess\n"
           u"3010\tSuccess; a restart completes it\n"
           u"1602\tCancelled by the user\n"
           u"1603\tFailed (the log tells why); the machine is as it was before\n"
           u"1605\tThe product is not installed (/REPAIR, /VERIFY)\n"
           u"1618\tAnother installation of this product is running\n"
           u"1638\tAnother version of the product is installed (/REPAIR)";
}

std::u16string CancellingText(BuiltinLanguage language) {
    if (language == BuiltinLanguage::Chinese) return u"正在取消，正在撤销已做的更改……";
    return u"Cancelling: undoing the changes made so far...";
}

std::u16string RollingBackText(BuiltinLanguage language) {
    if (language == BuiltinLanguage::Chinese) return u"安装未能完成，正在撤销已做的更改……";
    return u"The run could not be completed: undoing the changes made so far...";
}

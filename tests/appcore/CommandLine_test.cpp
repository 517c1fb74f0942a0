// The command line's switches and the file-name rule that turns a copy of
// the installer into the product's uninstaller.
#include <gtest/gtest.h>

#include "appcore/CommandLine.h"

namespace {

struct SwitchCase {
    std::vector<std::u16string> arguments;
    bool silent;
    int32_t runMode;
};

TEST(CommandLine, SwitchesAndTheFirstModeSwitchWins) {
    const SwitchCase cases[] = {
        {{}, false, RUN_MODE_UNSET},
        {{u"/s"}, true, RUN_MODE_UNSET},
        {{u"-s"}, true, RUN_MODE_UNSET},
        {{u"/Silent"}, true, RUN_MODE_UNSET},
        {{u"/S", u"/S"}, true, RUN_MODE_UNSET},
        {{u"/UNINSTALL", u"/REPAIR"}, false, RUN_MODE_UNINSTALL},
        {{u"/REPAIR", u"/UNINSTALL"}, false, RUN_MODE_REPAIR},
        {{u"/upgrade"}, false, RUN_MODE_UPGRADE},
        {{u"/uninstall", u"/s"}, true, RUN_MODE_UNINSTALL},
        {{u"-S", u"/Upgrade", u"/SILENT"}, true, RUN_MODE_UPGRADE},
        {{u"/verify"}, false, RUN_MODE_VERIFY},
        {{u"/VERIFY", u"/REPAIR"}, false, RUN_MODE_VERIFY},
        // Whole arguments only: no prefixes, no attached values.
        {{u"/UNINSTALL=1"}, false, RUN_MODE_UNSET},
        {{u"--silent"}, false, RUN_MODE_UNSET},
        {{u"/SILENT:yes"}, false, RUN_MODE_UNSET},
        {{u"/SI"}, false, RUN_MODE_UNSET},
        {{u"S"}, false, RUN_MODE_UNSET},
        {{u""}, false, RUN_MODE_UNSET},
        {{u"/UNINSTALL "}, false, RUN_MODE_UNSET},
        {{u"C:\\x.txt", u"/REPAIR"}, false, RUN_MODE_REPAIR},
    };
    for (const SwitchCase& c : cases) {
        CommandLineSwitches s = ReadSwitches(c.arguments);
        std::string shown;
        for (const auto& a : c.arguments) shown += std::string(a.begin(), a.end()) + " ";
        EXPECT_EQ(s.silent, c.silent) << shown;
        EXPECT_EQ(s.runMode, c.runMode) << shown;
    }
}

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
        EXPECT_EQ(IsUninstallerFileName(path), c.uninstaller) << std::string(path.begin(), path.end());
    }
}

TEST(CommandLine, RunModeFromSwitchOrFileName) {
    CommandLineSwitches none;
    EXPECT_EQ(ChooseRunMode(none, u"C:\\Temp\\Setup.exe"), RUN_MODE_INSTALL);
    EXPECT_EQ(ChooseRunMode(none, u"C:\\App\\Uninstall.exe"), RUN_MODE_UNINSTALLER);
    EXPECT_EQ(ChooseRunMode(none, u""), RUN_MODE_INSTALL);

    // A mode switch decides; the file name is not looked at.
    CommandLineSwitches uninstall;
    uninstall.runMode = RUN_MODE_UNINSTALL;
    EXPECT_EQ(ChooseRunMode(uninstall, u"C:\\App\\Uninstall.exe"), RUN_MODE_UNINSTALL);
    CommandLineSwitches repair;
    repair.runMode = RUN_MODE_REPAIR;
    EXPECT_EQ(ChooseRunMode(repair, u"C:\\App\\Uninstall.exe"), RUN_MODE_REPAIR);
}

TEST(CommandLine, RelaunchParameters) {
    EXPECT_EQ(RelaunchParameters(false), u"/UNINSTALL");
    EXPECT_EQ(RelaunchParameters(true), u"/UNINSTALL /S");
}

}  // namespace

/*
 * Checks the installer's built-in English and Chinese texts: which language a language id selects,
 * the failure box text and reason for each PrepareFailure kind, the not-installed box, the help
 * text and the command-line problem text. Most checks search for a fragment so that the wording
 * around it can change, and whole strings are compared only where the exact sentence matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "appcore/BuiltinTexts.h"

namespace {

// Every Chinese id in the table maps to Chinese whatever its region, and any other id, 0 included,
// falls back to English.
TEST(BuiltinTextsTest, ChineseForEveryChineseVariantOnly) {
    struct Case {
        uint16_t id;
        BuiltinLanguage language;
    } cases[] = {
        {0x0804, BuiltinLanguage::Chinese},  // Simplified, PRC
        {0x0404, BuiltinLanguage::Chinese},  // Traditional, Taiwan
        {0x0C04, BuiltinLanguage::Chinese},  // Hong Kong
        {0x0409, BuiltinLanguage::English},
        {0x0411, BuiltinLanguage::English},  // Japanese
        {0x0000, BuiltinLanguage::English},
    };
    // With std::hex a failing id prints as it is written in the table, for example 804 rather than
    // 2052.
    for (const Case& c : cases) EXPECT_EQ(c.language, BuiltinLanguageFor(c.id)) << std::hex << c.id;
}

// PrepareFailureText puts its detail argument, here the name of the missing value, into a full
// sentence, while PrepareFailureReason gives the reason on its own, as the last check shows for
// ScriptNotLoaded.
TEST(BuiltinTextsTest, PrepareFailureBoxNamesTheReason) {
    const std::string english = U8(PrepareFailureText(BuiltinLanguage::English,
                                                      PrepareFailure::ValueMissing, u"InstallDir"));
    EXPECT_NE(std::string::npos, english.find("the setup script has no InstallDir")) << english;
    const std::string damaged =
        U8(PrepareFailureText(BuiltinLanguage::English, PrepareFailure::PackageDamaged, u""));
    EXPECT_NE(std::string::npos, damaged.find("damaged or truncated")) << damaged;
    const std::string chinese = U8(PrepareFailureText(BuiltinLanguage::Chinese,
                                                      PrepareFailure::ValueMissing, u"InstallDir"));
    EXPECT_NE(std::string::npos, chinese.find("安装脚本缺少 InstallDir")) << chinese;
    // The caption comes from its own function and is the same for every failure kind of a
    // language.
    EXPECT_EQ("安装程序", U8(PrepareFailureCaption(BuiltinLanguage::Chinese)));
    EXPECT_EQ("the setup script cannot be read",
              U8(PrepareFailureReason(PrepareFailure::ScriptNotLoaded, u"")));
}

// A package that fails its check says one thing only: get the file again.
TEST(BuiltinTextsTest, DamagedInstallerAsksForANewDownload) {
    // Whole strings are compared, so a damaged installer gets exactly this sentence in each
    // language, with nothing appended.
    EXPECT_EQ("The installer is damaged; download it again",
              U8(PrepareFailureText(BuiltinLanguage::English, PrepareFailure::InstallerDamaged, u"")));
    EXPECT_EQ("安装程序已损坏，请重新下载",
              U8(PrepareFailureText(BuiltinLanguage::Chinese, PrepareFailure::InstallerDamaged, u"")));
    EXPECT_NE(std::string::npos,
              U8(PrepareFailureReason(PrepareFailure::InstallerDamaged, u"")).find("installer is damaged"));
}

// The box of an uninstall with nothing installed names the product, in
// both languages.
TEST(BuiltinTextsTest, NotInstalledBoxNamesTheProduct) {
    EXPECT_EQ("Hello Zerpane is not installed on this computer: there is nothing to uninstall.",
              U8(NotInstalledText(BuiltinLanguage::English, u"Hello Zerpane")));
    EXPECT_EQ("Hello Zerpane 未安装在此计算机上，无需卸载。",
              U8(NotInstalledText(BuiltinLanguage::Chinese, u"Hello Zerpane")));
    // Only that the two captions differ is checked, not their wording.
    EXPECT_NE(NotInstalledCaption(BuiltinLanguage::English), NotInstalledCaption(BuiltinLanguage::Chinese));
}

// A directory or scope the run cannot use names why, and no damage.
TEST(BuiltinTextsTest, ARefusedShapeNamesWhyAndNoDamage) {
    // The detail carries the whole explanation; English wraps it verbatim as "Setup cannot go on:
    // " + detail + ".".
    const std::u16string why = u"the install directory \"relative\" (from the command line) cannot be used: "
                               u"it is not a full path";
    EXPECT_EQ("Setup cannot go on: " + U8(why) + ".",
              U8(PrepareFailureText(BuiltinLanguage::English, PrepareFailure::ShapeRefused, why)));
    const std::string chinese = U8(PrepareFailureText(BuiltinLanguage::Chinese, PrepareFailure::ShapeRefused, why));
    EXPECT_NE(std::string::npos, chinese.find(U8(why))) << chinese;
    // The Chinese text must not contain the word for "damaged" used in the damaged-installer
    // sentence above.
    EXPECT_EQ(std::string::npos, chinese.find("损坏")) << chinese;
    // For ShapeRefused the reason is the detail unchanged; for ScopeInvalid it names the accepted
    // scope words even with an empty detail.
    EXPECT_EQ(U8(why), U8(PrepareFailureReason(PrepareFailure::ShapeRefused, why)));
    EXPECT_NE(std::string::npos,
              U8(PrepareFailureReason(PrepareFailure::ScopeInvalid, u"")).find("none of machine, user, both"));
}

TEST(BuiltinTextsTest, HelpListsEverySwitchAndExitCode) {
    for (BuiltinLanguage language : {BuiltinLanguage::English, BuiltinLanguage::Chinese}) {
        // Each entry begins with a newline so it must start a line; switches without a value are
        // followed by a tab, while those taking a value are matched only up to "=".
        const std::string help = U8(HelpText(language));
        // Each switch and each code starts a line of its own.
        for (const char* line : {"\n/S, /SILENT, -S\t", "\n/PASSIVE\t", "\n/D=", "\n/DIR=", "\nINSTALLDIR=",
                                 "\n/ALLUSERS\t", "\n/CURRENTUSER\t", "\n/ALLOWDOWNGRADE\t", "\n/UNINSTALL\t",
                                 "\n/REPAIR\t", "\n/UPGRADE\t", "\n/VERIFY\t", "\n/LOG=", "\n/?, /H, /HELP\t",
                                 "\n0\t", "\n3010\t", "\n1602\t", "\n1603\t", "\n1605\t", "\n1618\t",
                                 "\n1638\t", "\n1639\t"}) {
            EXPECT_NE(std::string::npos, help.find(line)) << line;
        }
    }
}

TEST(BuiltinTextsTest, InvalidCommandLineNamesTheArgument) {
    CommandLineSwitches fine;
    // A default CommandLineSwitches has no problem, and no problem gives an empty text rather than
    // a box.
    EXPECT_EQ("", U8(InvalidCommandLineText(BuiltinLanguage::English, fine)));
    CommandLineSwitches contradiction;
    contradiction.problem = ArgumentProblem::Contradicts;
    contradiction.invalidArgument = u"/CURRENTUSER";
    contradiction.conflictsWith = u"/ALLUSERS";
    // Both languages quote both the refused argument and the one it contradicts in double quotes.
    for (BuiltinLanguage language : {BuiltinLanguage::English, BuiltinLanguage::Chinese}) {
        const std::string text = U8(InvalidCommandLineText(language, contradiction));
        EXPECT_NE(std::string::npos, text.find("\"/CURRENTUSER\"")) << text;
        EXPECT_NE(std::string::npos, text.find("\"/ALLUSERS\"")) << text;
    }
    CommandLineSwitches unknown;
    unknown.problem = ArgumentProblem::Unknown;
    unknown.invalidArgument = u"/BOGUS";
    // The English text for an unknown switch is a full sentence ending in a period, unlike
    // CommandLineProblemText, which has none.
    EXPECT_EQ("The command line cannot be used: \"/BOGUS\" is not a switch of this installer.",
              U8(InvalidCommandLineText(BuiltinLanguage::English, unknown)));
}

}  // namespace

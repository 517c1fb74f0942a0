// zpack check on the languages a script writes and on the wizard's logo.
// Native only: the packer is a build-machine tool.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "CompleteScript.h"
#include "TestSupport.h"

namespace {

// SetUp stops the test with a build hint when the zpack binary under ZS_BINARY_DIR is missing or
// not executable, instead of letting every case fail on its own.
class ZpackCheckLanguages : public ::testing::Test {
protected:
    void SetUp() override {
        zpack_ = std::string(ZS_BINARY_DIR) + "/zpack";
        ASSERT_EQ(access(zpack_.c_str(), X_OK), 0) << "build the zpack target first: " << zpack_;
    }

    // Each call writes the script to the same file in the scratch directory, replacing the one
    // before. It then runs "zpack check PATH" followed by the given options, with the scratch
    // directory as the working directory. more is taken by value, so prepending to it leaves the
    // caller's vector alone.
    CommandResult Check(const std::string& script, std::vector<std::string> more = {}) {
        const std::string path = work_.Path() + "SetupScript.xml";
        EXPECT_TRUE(WriteFileBytes(path, script));
        more.insert(more.begin(), {zpack_, "check", path});
        return RunCommand(more, work_.Path());
    }

    TempDir work_;
    std::string zpack_;
};

// The complete script with its texts in other languages: each language
// element of `from` renamed to `to` ("" drops it).
std::string Relanguaged(std::string script, const char* from, const char* to) {
    // from and to are used inside a regex. The pattern only matches an element whose content holds
    // no '<', and $1 carries that content over. With from "zh_cn" and to "de_de",
    // "<zh_cn>t</zh_cn>" becomes "<de_de>t</de_de>", and an empty to removes the element.
    const std::regex element(std::string("<") + from + ">([^<]*)</" + from + ">");
    return std::regex_replace(script, element, *to ? std::string("<") + to + ">$1</" + to + ">" : std::string());
}

TEST_F(ZpackCheckLanguages, EveryWizardTextInEveryLanguageTheScriptWrites) {
    // english drops both Chinese elements. german renames zh_cn to de_de and drops zh_tw, so the
    // script writes German and English.
    const std::string english = Relanguaged(Relanguaged(CompleteScript(), "zh_cn", ""), "zh_tw", "");
    const std::string german = Relanguaged(Relanguaged(CompleteScript(), "zh_cn", "de_de"), "zh_tw", "");
    std::string oneShort = german;
    // Removing one German text leaves IDS_BTN_CANCEL with English only.
    oneShort.replace(oneShort.find("<de_de>IDS_BTN_CANCEL</de_de>"), std::strlen("<de_de>IDS_BTN_CANCEL</de_de>"), "");
    std::string descriptionOnly = english;  // a description brings its language with it
    // A replace of zero length inserts the French element before the first English one it finds.
    descriptionOnly.replace(descriptionOnly.find("<en_us>File $[src]</en_us>"), 0, "<fr_fr>Copie</fr_fr>");
    std::string notALanguage = english;
    notALanguage.replace(notALanguage.find("<en_us>IDS_BTN_INSTALL</en_us>"), 0, "<EN-US>Install</EN-US>");
    struct Case {
        const char* what;
        const std::string& script;
        std::vector<std::string> errors;  // nothing: the script passes --werror
    } cases[] = {
        {"English only", english, {}},
        {"German and English", german, {}},
        {"German and English, a German text missing", oneShort, {"error: text IDS_BTN_CANCEL has no <de_de>"}},
        {"a description in French", descriptionOnly,
         {"error: text IDS_MAIN_UI_INSTALL_TITLE has no <fr_fr>", "error: text IDS_NEED_ADMIN has no <fr_fr>"}},
        {"a child that is no language", notALanguage,
         {"error: <EN-US> in <IDS_BTN_INSTALL> is not a language"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandResult r = Check(c.script, {"--werror"});
        // Errors exit with 1 and a clean script exits with 0 and an empty stderr. No case may
        // mention a zh_ language, since every case has removed or renamed them.
        EXPECT_EQ(c.errors.empty() ? 0 : 1, r.status) << r.err;
        if (c.errors.empty()) EXPECT_EQ("", r.err);
        for (const std::string& error : c.errors) EXPECT_NE(std::string::npos, r.err.find(error)) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("<zh_")) << r.err;
    }
}

// The logo must name a file of the package. It is looked up regardless of case and with either
// separator. Without --package, a file that cannot be found passes. A path that leaves the package
// through ".." or a drive is an error even without one.
TEST_F(ZpackCheckLanguages, TheLogoIsAFileOfThePackage) {
    const std::string product = work_.Path() + "product/";
    ASSERT_EQ(0, system(("mkdir -p '" + product + "PackageFiles/Res'").c_str()));
    ASSERT_TRUE(WriteFileBytes(product + "PackageFiles/Res/logo.bmp", "BM"));
    struct Case {
        const char* logo;
        bool withPackage;
        const char* error;  // null: passes
    } cases[] = {
        {"PackageFiles\\Res\\logo.bmp", true, nullptr},
        {"PackageFiles/res/LOGO.bmp", true, nullptr},  // found as Windows finds it
        {"PackageFiles\\Res\\missing.bmp", true,
         "error: <Logo> names PackageFiles\\Res\\missing.bmp in the package, but"},
        {"PackageFiles\\Res\\missing.bmp", false, nullptr},  // no package to look in
        {"..\\logo.bmp", false, "error: <Logo> \"..\\logo.bmp\" is no path inside the package"},
        {"C:\\logo.bmp", false, "error: <Logo> \"C:\\logo.bmp\" is no path inside the package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo);
        std::string script = CompleteScript();
        // The Logo element is inserted just before the closing </SetupInfo>.
        script.replace(script.find("</SetupInfo>"), 0, std::string("<Logo>") + c.logo + "</Logo>\n");
        std::vector<std::string> options = {"--werror"};
        if (c.withPackage) options.insert(options.end(), {"--package", product});
        CommandResult r = Check(script, options);
        EXPECT_EQ(c.error ? 1 : 0, r.status) << r.err;
        if (c.error) EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
    }
}

}  // namespace
#endif

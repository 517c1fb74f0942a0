// zpack check, run as a script author runs it. Native only: the packer is a
// build-machine tool.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "BrokenScripts.h"
#include "CompleteScript.h"
#include "TestSupport.h"

namespace {

using Result = CommandResult;

class ZpackCheck : public ::testing::Test {
protected:
    void SetUp() override {
        zpack_ = std::string(ZS_BINARY_DIR) + "/zpack";
        ASSERT_EQ(access(zpack_.c_str(), X_OK), 0) << "build the zpack target first: " << zpack_;
    }

    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), {zpack_, "check"});
        return RunCommand(args, work_.Path());
    }

    std::string Write(const std::string& bytes) {
        std::string path = work_.Path() + "SetupScript.xml";
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    TempDir work_;
    std::string zpack_;
};

const char kHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const char kProduct[] =
    "<SetupInfo><ProductCode>{1}</ProductCode><ProductName>P</ProductName>"
    "<Publisher>Q</Publisher><Version>1.2.3.4</Version><InstallDir>$(pf32)\\P</InstallDir>"
    "</SetupInfo>\n";

TEST_F(ZpackCheck, EachProblemInOneLineWithItsPlace) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> lines;  // expected in stderr, one line each, in order
    } cases[] = {
        {"not well-formed", std::string(kHead) + "<Config>\n" + kProduct + "<A>\n</Config>\n",
         {":5:1: error: not well-formed XML"}},
        {"no declaration", "<Config>" + std::string(kProduct) + "</Config>",
         {":1:1: error: no XML declaration"}},
        {"unsupported encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Config>" + std::string(kProduct) +
             "</Config>",
         {":1:1: error: unsupported encoding 'ISO-8859-1'"}},
        {"no Config", std::string(kHead) + "<config/>", {": error: no <Config> element"}},
        {"references",
         std::string(kHead) + "<Config>\n" + kProduct +
             "<CustomInfo><A>$(b)</A><B>1</B></CustomInfo>\n<!-- $(Gone) -->\n<X a=\"$(pf32\"/>\n</Config>",
         {":4:16: error: undefined variable $(b)", "did you mean $(B)?", ":5:6: error: undefined variable $(Gone)",
          ":6:7: error: '$(' without a closing ')'"}},
        {"long name",
         std::string(kHead) + "<Config>" + kProduct + "<X>$(" + std::string(128, 'n') + ")</X></Config>",
         {"variable name of 128 bytes"}},
        {"endless chain",
         std::string(kHead) + "<Config>\n" + kProduct +
             "<CustomInfo>\n<A>$(B)</A>\n<B>[$(A)]</B>\n</CustomInfo>\n</Config>",
         {": error: the chain of references never ends: A -> B -> A"}},
        {"product values",
         std::string(kHead) + "<Config>\n<SetupInfo><ProductName>P</ProductName>\n"
                              "<Version>1.2.3</Version><InstallDir/></SetupInfo>\n</Config>",
         {": error: missing product value ProductCode", ": missing product value Publisher",
          ":4:1: error: Version '1.2.3' does not parse", "product value InstallDir is empty"}},
        {"broken by a value",
         std::string(kHead) + "<Config>" + kProduct + "<CustomInfo><T>a=b</T></CustomInfo><$(T)/></Config>",
         {"not well-formed after the variables are substituted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Write(c.script);
        Result r = Run({path});
        EXPECT_EQ(1, r.status);
        size_t at = 0;
        for (const std::string& line : c.lines) {
            size_t found = r.err.find(line, at);
            EXPECT_NE(std::string::npos, found) << "'" << line << "' in:\n" << r.err;
            if (found != std::string::npos) at = found;
        }
        // Every line names the script.
        size_t start = 0;
        while (start < r.err.size()) {
            size_t end = r.err.find('\n', start);
            EXPECT_EQ(0u, r.err.compare(start, path.size(), path)) << r.err.substr(start, end - start);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

TEST_F(ZpackCheck, ExampleScriptPassesAndDumps) {
    std::string example = SourcePath("examples/hello/PackageFiles/SetupScript.xml");
    Result ok = Run({example});
    EXPECT_EQ(0, ok.status) << ok.err;
    EXPECT_EQ("", ok.err);

    Result win64 = Run({example, "--dump", "--target", "win64", "--lang", "2"});
    ASSERT_EQ(0, win64.status) << win64.err;
    EXPECT_NE(std::string::npos, win64.out.find("\n  pf64 = C:\\Program Files\n"));
    EXPECT_NE(std::string::npos, win64.out.find("\n  pf32 = C:\\Program Files (x86)\n"));
    EXPECT_NE(std::string::npos, win64.out.find("\n  language = 2\n"));
    EXPECT_NE(std::string::npos,
              win64.out.find("InstallDir = C:\\Program Files (x86)\\Zerpane Example Software\\Hello Zerpane\n"));
    EXPECT_NE(std::string::npos, win64.out.find("IDS_MAIN_UI_INSTALL_TITLE = Hello Zerpane \xE5\xAE\x89\xE8\xA3\x9D"));
    EXPECT_NE(std::string::npos, win64.out.find("Action \"Insall\":\n"));

    Result win32 = Run({example, "--dump", "--target=win32"});
    ASSERT_EQ(0, win32.status) << win32.err;
    EXPECT_NE(std::string::npos, win32.out.find("\n  pf64 = C:\\Program Files\n  sys32"));
    EXPECT_NE(std::string::npos, win32.out.find("IDS_MAIN_UI_INSTALL_TITLE = Hello Zerpane Setup\n"));
}

TEST_F(ZpackCheck, DumpShowsActionElements) {
    std::string path = Write(std::string(kHead) + "<Config>" + kProduct +
                             "<Action name=\"Insall\"><File src=\"$(srcroot)a.txt\" dest=\"$(InstallDir)\">"
                             "<Sub>t &amp; u</Sub></File></Action></Config>");
    Result r = Run({path, "--dump", "--target", "win32"});
    // The lower-case attributes are errors; the dump shows the list as it is.
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("Action \"Insall\":\n  File src=\"C:\\Users\\User\\AppData\\Local\\Temp\\"
                         "ZerpaneV2Package_0000ABCD\\a.txt\" dest=\"C:\\Program Files\\P\"\n    Sub : t & u\n"))
        << r.out;
}

TEST_F(ZpackCheck, ChineseScripts) {
    for (const char* file : {"SetupScript_gbk.xml", "SetupScript_gb18030.xml"}) {
        // Their product code and publisher are complete; the texts come out
        // in UTF-8. (They hold an install list of one element in lower case
        // and no uninstall list, which the check reports.)
        Result r = Run({SourcePath(std::string("tests/script/data/") + file), "--dump", "--lang", "0"});
        EXPECT_NE(std::string::npos, r.err.find("error: <File> without Src")) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("ProductName = \xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\n"))
            << r.out;
    }
}

TEST_F(ZpackCheck, ACompleteScriptPasses) {
    Result r = Run({Write(CompleteScript()), "--werror"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
}

// Each script of the table holds one mistake that the installer refuses;
// the check names it as an error, in a line that names the script and the
// place.
TEST_F(ZpackCheck, BrokenScriptsGiveTheirErrors) {
    const std::string product = work_.Path() + "product/";
    ASSERT_EQ(0, system(("mkdir -p '" + product + "PackageFiles'").c_str()));
    ASSERT_TRUE(WriteFileBytes(product + "a.txt", "a"));
    for (const BrokenScript& broken : BrokenScripts()) {
        SCOPED_TRACE(broken.what);
        const std::string path = product + "PackageFiles/SetupScript.xml";
        ASSERT_TRUE(WriteFileBytes(path, CompleteScript(broken.parts)));
        Result r = Run({path, "--package", product});
        EXPECT_EQ(1, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(broken.message)) << r.err;
        for (size_t start = 0, end; start < r.err.size(); start = end + 1) {
            end = r.err.find('\n', start);
            EXPECT_EQ(0u, r.err.compare(start, path.size() + 1, path + ":")) << r.err.substr(start, end - start);
        }
    }
}

// What the installer accepts but most likely does not do as meant: a
// warning, exit status 0, and 1 under --werror.
TEST_F(ZpackCheck, WarningsAndWerror) {
    struct Case {
        const char* what;
        ScriptParts parts;
        std::vector<std::string> args;
        const char* warning;
    } cases[] = {
        {"misspelt attribute",
         InstallOf("<File Src=\"$(srcroot)a.txt\" Dest=\"$(InstallDir)\\a.txt\" Regster=\"true\"/>"), {},
         ":47:1: warning: <File> has no attribute Regster; the installer ignores it (did you mean Register?)"},
        {"SkipIfSilent misspelt", InstallOf("<DelDir Src=\"$(InstallDir)\" SkipIfSilnet=\"true\"/>"), {},
         "warning: <DelDir> has no attribute SkipIfSilnet; the installer ignores it (did you mean SkipIfSilent?)"},
        {"SkipIfSilent in a main list", InstallOf("<DelDir Src=\"$(InstallDir)\" SkipIfSilent=\"true\"/>"), {},
         "warning: <DelDir> SkipIfSilent counts only in \"Install Finish\" and \"Uninstall Finish\""},
        {"SkipIfSilent neither true nor false",
         InstallOf("<DelDir Src=\"$(InstallDir)\" SkipIfSilent=\"yes\"/>"), {},
         "warning: <DelDir> SkipIfSilent=\"yes\" is read as false: write true or false"},
        {"boolean neither true nor false", InstallOf("<DelDir Src=\"$(InstallDir)\" CheckIsEmpty=\"no\"/>"), {},
         "warning: <DelDir> CheckIsEmpty=\"no\" is read as false: write true or false"},
        {"integer that is no number",
         InstallOf("<KillProcess Name=\"a.exe\" Pid=\"twelve\"/>"), {},
         "warning: <KillProcess> Pid=\"twelve\" is not a decimal number: read as 0"},
        {"registry value without a type",
         InstallOf("<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueData=\"a\"/>"), {},
         "warning: AddRegister without ValueType writes nothing"},
        {"64-bit element on 32-bit Windows", InstallOf("<DelFile Src=\"$(InstallDir)\\a.txt\" os=\"os64\"/>"),
         {"--target", "win32"}, "warning: <DelFile os=\"os64\"> does nothing on 32-bit Windows"},
        {".reg file for 32-bit Windows on 64-bit Windows", InstallOf("<RunRegFile Src=\"$(srcroot)a.txt\"/>"),
         {"--target", "win64"}, "warning: <RunRegFile> without os=\"os64\" does nothing on 64-bit Windows"},
        {"shortcut outside the all-users folders",
         InstallOf("<CreateShortcut RootPath=\"$(userdesktop)\" Name=\"P\" Src=\"$(InstallDir)\\p.exe\"/>"), {},
         "lies in none of the all-users folders the step supports"},
        {"section misspelt", [] {
             ScriptParts parts;
             parts.texts = "</CustomString>\n<CustomStrng><X><en_us>x</en_us></X></CustomStrng>\n<CustomString>";
             return parts;
         }(), {}, "warning: section <CustomStrng> is not read by the installer: did you mean <CustomString>?"},
    };
    const std::string product = work_.Path() + "product/";
    ASSERT_EQ(0, system(("mkdir -p '" + product + "PackageFiles'").c_str()));
    ASSERT_TRUE(WriteFileBytes(product + "a.txt", "a"));
    const std::string path = product + "PackageFiles/SetupScript.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(path, CompleteScript(c.parts)));
        std::vector<std::string> args = {path, "--package", product};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Run(args);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.warning)) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("error:")) << r.err;
        args.push_back("--werror");
        EXPECT_EQ(1, Run(args).status);
    }
}

// Elements that write or delete the product's uninstall entry, which the
// installer writes and removes itself: a warning each, also through a
// variable and in the 32-bit registry view's spelling; other keys and
// roots are left alone.
TEST_F(ZpackCheck, ElementsOfTheEnginesUninstallEntryCanGo) {
    ScriptParts parts;
    parts.lists =
        "<Action name=\"Insall\">\n"
        "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"$(EntryKey)\" ValueName=\"DisplayName\" "
        "ValueType=\"REG_SZ\" ValueData=\"P\"/>\n"
        "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"software\\wow6432node\\Microsoft\\Windows\\"
        "CurrentVersion\\Uninstall\\$(ProductCode)\\\" ValueName=\"A\" ValueType=\"REG_SZ\" ValueData=\"P\"/>\n"
        "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"$(EntryKey)\\Sub\" ValueName=\"A\" "
        "ValueType=\"REG_SZ\" ValueData=\"P\"/>\n"
        "<AddRegister Root=\"HKEY_CLASSES_ROOT\" SubKey=\"$(EntryKey)\" ValueName=\"A\" "
        "ValueType=\"REG_SZ\" ValueData=\"P\"/>\n"
        "</Action>\n<Action name=\"Uninstall\">\n"
        "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"$(EntryKey)\"/>\n</Action>\n";
    parts.customInfo = "<EntryKey>SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                       "$(ProductCode)</EntryKey>";
    const std::string path = Write(CompleteScript(parts));
    Result r = Run({path});
    EXPECT_EQ(0, r.status) << r.err;
    size_t adds = 0, deletes = 0;
    for (size_t at = 0; (at = r.err.find("<AddRegister> into the product's uninstall entry", at)) != std::string::npos; ++at)
        ++adds;
    for (size_t at = 0; (at = r.err.find("<DelRegister> of the product's uninstall entry", at)) != std::string::npos; ++at)
        ++deletes;
    EXPECT_EQ(2u, adds) << r.err;
    EXPECT_EQ(1u, deletes) << r.err;
    EXPECT_EQ(1, Run({path, "--werror"}).status);
}

// For whom the product installs: a per-user product may not need the
// machine (its $(InstallDir) is the user's, so the usual elements pass);
// a product of both scopes is warned off the machine's registry; the
// Scope and UserInstallDir values themselves are checked.
TEST_F(ZpackCheck, ScopeChecks) {
    struct Case {
        const char* what;
        const char* values;   // more product values
        std::string element;  // in the install list
        int status;
        const char* line;     // expected in stderr; null: nothing at all
    } cases[] = {
        {"per user into the user's directory", "<Scope>user</Scope>",
         "<File Src=\"$(srcroot)a.txt\" Dest=\"$(InstallDir)\\a.txt\"/>"
         "<AddRegister Root=\"HKEY_SCOPE\" SubKey=\"S\" ValueName=\"V\" ValueType=\"REG_SZ\" ValueData=\"$(InstallDir)\"/>"
         "<CreateShortcut RootPath=\"$(userprograms)\" Name=\"P\" Src=\"$(InstallDir)\\p.exe\"/>",
         0, nullptr},
        {"per user into Program Files", "<Scope>user</Scope>",
         "<File Src=\"$(srcroot)a.txt\" Dest=\"$(pf64)\\P\\a.txt\"/>", 1,
         "error: <File> Dest \"C:\\Program Files\\P\\a.txt\" lies in $(pf64)"},
        {"per user deleting from the Windows directory", "<Scope>user</Scope>",
         "<DelFile Src=\"$(sys)\\p.dll\"/>", 1, "which a product that installs per user may not write"},
        {"per user shortcut for all users", "<Scope>user</Scope>",
         "<CreateShortcut RootPath=\"$(commonprograms)\" Name=\"P\" Src=\"$(InstallDir)\\p.exe\"/>", 1,
         "lies in $(commonprograms)"},
        {"per user writing the machine's registry", "<Scope>user</Scope>",
         "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"S\" ValueName=\"V\" ValueType=\"REG_SZ\" ValueData=\"x\"/>",
         1, "error: <AddRegister> Root=\"HKEY_LOCAL_MACHINE\" in a product that installs per user"},
        {"per user adding to the machine's root store", "<Scope>user</Scope>",
         "<RegCertFile Src=\"$(srcroot)a.txt\" StoreName=\"Root\"/>", 1,
         "error: <RegCertFile> StoreName=\"Root\" is a store of the machine"},
        {"both writing the machine's registry", "<Scope>both</Scope>",
         "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"S\" ValueName=\"V\"/>", 0,
         "warning: <DelRegister> Root=\"HKEY_LOCAL_MACHINE\" in a product that installs per user too"},
        {"both into Program Files", "<Scope>both</Scope>",
         "<File Src=\"$(srcroot)a.txt\" Dest=\"$(pf32)\\P\\a.txt\"/>", 0, nullptr},
        {"an unknown scope", "<Scope>everyone</Scope>", "", 1,
         "error: Scope 'everyone' is none of machine, user, both"},
        {"an empty user directory", "<UserInstallDir></UserInstallDir>", "", 1,
         "error: product value UserInstallDir is empty"},
    };
    const std::string product = work_.Path() + "product/";
    ASSERT_EQ(0, system(("mkdir -p '" + product + "PackageFiles'").c_str()));
    ASSERT_TRUE(WriteFileBytes(product + "a.txt", "a"));
    const std::string path = product + "PackageFiles/SetupScript.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptParts parts = InstallOf(c.element);
        parts.customInfo = c.values;
        ASSERT_TRUE(WriteFileBytes(path, CompleteScript(parts)));
        Result r = Run({path, "--package", product, "--target", "win64"});
        EXPECT_EQ(c.status, r.status) << r.err;
        if (c.line)
            EXPECT_NE(std::string::npos, r.err.find(c.line)) << r.err;
        else
            EXPECT_EQ("", r.err);
    }
}

// A misspelt <SetupInfo> says which section is missing, instead of one
// line for every variable it would have defined.
TEST_F(ZpackCheck, AMisspeltSectionIsNamedOnce) {
    std::string script = CompleteScript();
    script.replace(script.find("<SetupInfo>"), 11, "<SetupInf>");
    script.replace(script.find("</SetupInfo>"), 12, "</SetupInf>");
    Result r = Run({Write(script)});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos,
              r.err.find(":3:1: warning: section <SetupInf> is not read by the installer: did you mean <SetupInfo>?"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("undefined variable")) << r.err;
    EXPECT_EQ(2, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
}

// Bytes the declared encoding cannot hold.
TEST_F(ZpackCheck, TextOutsideTheDeclaredEncoding) {
    std::string script = CompleteScript();
    script.replace(script.find("Build Test"), 10, "Build \xFF\xFEst");
    Result r = Run({Write(script)});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find(":5:1: error: this line holds bytes that are not valid UTF-8")) << r.err;
}

TEST_F(ZpackCheck, CommandLine) {
    std::string example = SourcePath("examples/hello/PackageFiles/SetupScript.xml");
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{example, "--lang", "11"}, 2},
        {{example, "--lang", "x"}, 2},
        {{example, "--lang"}, 2},
        {{example, "--target", "arm"}, 2},
        {{example, "--verbose"}, 2},
        {{example, example}, 2},
        {{work_.Path() + "missing.xml"}, 1},
        {{example, "--lang", "10", "--target", "win32"}, 0},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(c.status, r.status) << (c.args.empty() ? "" : c.args.back()) << ": " << r.err;
    }
}

}  // namespace
#endif

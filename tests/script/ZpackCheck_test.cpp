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

    // Every run is "zpack check" with the given arguments, started in the scratch directory.
    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), {zpack_, "check"});
        return RunCommand(args, work_.Path());
    }

    // Always the same path, so a later Write replaces the script from the one before.
    std::string Write(const std::string& bytes) {
        std::string path = work_.Path() + "SetupScript.xml";
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    // A product directory in the scratch directory with the given files
    // (relative, '/'-separated; a name ending in '/' is a directory).
    // Returns its path, ending in '/'.
    std::string Product(const std::vector<std::string>& files) {
        const std::string product = work_.Path() + "product/";
        EXPECT_EQ(0, system(("mkdir -p '" + product + "PackageFiles'").c_str()));
        for (const std::string& file : files) {
            const std::string path = product + file;
            // dirname of path + "x" is the name itself for a name ending in '/', so "Docs/" gives
            // "Docs/x" and creates Docs. For a file it is the file's parent directory.
            EXPECT_EQ(0, system(("mkdir -p \"$(dirname '" + path + "x')\"").c_str()));
            // Directories get no file, and each file holds the single byte "x".
            if (file.back() != '/') EXPECT_TRUE(WriteFileBytes(path, "x"));
        }
        return product;
    }

    // The example product as its build lays it out: the script and files
    // of examples/hello with the program it builds.
    std::string ExampleScript() {
        const std::string product = Product({"PackageFiles/Bin/hello.exe"});
        // Copying "/." takes the example's PackageFiles contents, including hidden entries, into
        // the product's PackageFiles next to the placeholder program.
        EXPECT_EQ(0, system(("cp -R '" + SourcePath("examples/hello/PackageFiles") + "/.' '" + product +
                             "PackageFiles/'").c_str()));
        return product + "PackageFiles/SetupScript.xml";
    }

    TempDir work_;
    std::string zpack_;
};

const char kHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
// Each product value that the "product values" case shows is checked, so scripts built on this
// report no problem with them.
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
        // Every stderr line must begin with the script's path.
        while (start < r.err.size()) {
            size_t end = r.err.find('\n', start);
            EXPECT_EQ(0u, r.err.compare(start, path.size(), path)) << r.err.substr(start, end - start);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

// The example passes with an empty stderr. --dump prints the variables and lists for the chosen
// target and language. win64 gives pf64 and pf32 separate values, and --lang 2 chooses the title's
// language. --target=win32 is the equal-sign form of the same option.
TEST_F(ZpackCheck, ExampleScriptPassesAndDumps) {
    std::string example = ExampleScript();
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

// The dump is printed even though the check fails. $(srcroot) and $(InstallDir) are shown expanded
// to fixed example paths, and the child's text is shown with its entity decoded.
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

// Both scripts are read in their declared encodings. The dump of ProductName must contain the
// expected UTF-8 bytes, and the one known error must be reported.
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

// The complete script passes even with warnings treated as errors.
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
    // a.txt sits at the product's root so that $(srcroot)a.txt paths in the scripts exist.
    ASSERT_TRUE(WriteFileBytes(product + "a.txt", "a"));
    for (const BrokenScript& broken : BrokenScripts()) {
        SCOPED_TRACE(broken.what);
        const std::string path = product + "PackageFiles/SetupScript.xml";
        // CompleteScript builds the script from the broken parts, and it goes where a product
        // keeps its script, under PackageFiles.
        ASSERT_TRUE(WriteFileBytes(path, CompleteScript(broken.parts)));
        Result r = Run({path, "--package", product});
        EXPECT_EQ(1, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(broken.message)) << r.err;
        for (size_t start = 0, end; start < r.err.size(); start = end + 1) {
            end = r.err.find('\n', start);
            // Each line must start with the path followed by ':', where the place begins.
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
        {"section misspelt", [] {
             // The text closes a <CustomString>, adds a misspelt section and opens <CustomString>
             // again, so the tags around it stay balanced.
             ScriptParts parts;
             parts.texts = "</CustomString>\n<CustomStrng><X><en_us>x</en_us></X></CustomStrng>\n<CustomString>";
             return parts;
         }(), {}, "warning: section <CustomStrng> is not read by the installer: did you mean <CustomString>?"},
    };
    const std::string product = work_.Path() + "product/";
    ASSERT_EQ(0, system(("mkdir -p '" + product + "PackageFiles'").c_str()));
    ASSERT_TRUE(WriteFileBytes(product + "a.txt", "a"));
    const std::string path = product + "PackageFiles/SetupScript.xml";
    // Each case must exit with 0 and print its warning and no error. The same run with --werror
    // must then exit with 1.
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

// Steps that the installer accepts but that are certain to go wrong when
// they run: a directory copy written with "\*" on one side only, a
// shortcut outside the folders a run of the product's scope takes. Each
// is an error with the fix; the correct spellings pass --werror.
TEST_F(ZpackCheck, StepsCertainToGoWrongAreErrors) {
    struct Case {
        const char* what;
        const char* values;   // more product values
        std::string element;  // in the install list
        const char* error;    // null: passes --werror
    } cases[] = {
        {"directory copy into a plain Dest", "",
         "<File Src=\"$(srcroot)PackageFiles\\Docs\\*\" Dest=\"$(InstallDir)\\Docs\"/>",
         ":47:1: error: <File> Src ends in \\* (a directory copy) but Dest does not: the step would copy the "
         "directory into \"$(InstallDir)\\Doc\", Dest without its last letter; write Dest=\"$(InstallDir)\\Docs\\*\""},
        {"directory copy into a Dest ending in a backslash", "",
         "<File Src=\"$(srcroot)PackageFiles\\Docs\\*\" Dest=\"$(InstallDir)\\\"/>",
         "write Dest=\"$(InstallDir)\\*\""},
        {"one file into a Dest ending in \\*", "",
         "<File Src=\"$(srcroot)PackageFiles\\a.txt\" Dest=\"$(InstallDir)\\*\"/>",
         "error: <File> Dest ends in \\* (a directory) but Src does not: the step would copy into a file named "
         "\"*\"; write Src=\"$(srcroot)PackageFiles\\a.txt\\*\" to copy a directory, or "
         "Dest=\"$(InstallDir)\\<name>\" to copy one file"},
        {"directory by its backslash into a Dest ending in \\*", "",
         "<File Src=\"$(srcroot)PackageFiles\\Docs\\\" Dest=\"$(InstallDir)\\*\"/>",
         "the step would copy into a directory named \"*\"; write Src=\"$(srcroot)PackageFiles\\Docs\\*\""},
        {"directory copy by a bare star", "",
         "<File Src=\"$(srcroot)PackageFiles\\Docs*\" Dest=\"$(InstallDir)\\Docs\"/>",
         "error: <File> Src ends in * (a directory copy) but Dest does not"},
        {"the mismatch behind a variable", "<Target>$(InstallDir)\\Docs</Target>",
         "<File Src=\"$(srcroot)PackageFiles\\Docs\\*\" Dest=\"$(Target)\"/>", "write Dest=\"$(Target)\\*\""},
        {"directory copy", "", "<File Src=\"$(srcroot)PackageFiles\\Docs\\*\" Dest=\"$(InstallDir)\\*\"/>", nullptr},
        {"directory by its backslash", "",
         "<File Src=\"$(srcroot)PackageFiles\\Docs\\\" Dest=\"$(InstallDir)\\Docs\"/>", nullptr},
        {"per-machine shortcut on the user's desktop", "",
         "<CreateShortcut RootPath=\"$(userdesktop)\" Name=\"P\" Src=\"$(InstallDir)\\p.exe\"/>",
         ":47:1: error: <CreateShortcut> RootPath \"C:\\Users\\User\\Desktop\" lies in none of the all-users "
         "folders the step supports"},
        {"per-user shortcut in the all-users menu", "<Scope>user</Scope>",
         "<CreateShortcut RootPath=\"$(commonprograms)\" Name=\"P\" Src=\"$(InstallDir)\\p.exe\"/>",
         "lies in none of the user's folders a per-user run supports"},
        {"per-machine shortcut in the all-users menu", "",
         "<CreateShortcut RootPath=\"$(commonprograms)\\Extra\" Name=\"P\" Src=\"$(InstallDir)\\p.exe\"/>", nullptr},
        {"per-user shortcut on the user's desktop", "<Scope>user</Scope>",
         "<CreateShortcut RootPath=\"$(userdesktop)\" Name=\"P\" Src=\"$(InstallDir)\\p.exe\"/>", nullptr},
    };
    // a.txt and Docs/d.txt exist in the package, so each Src names something real and only the
    // Dest rules decide.
    const std::string product = Product({"PackageFiles/a.txt", "PackageFiles/Docs/d.txt"});
    const std::string path = product + "PackageFiles/SetupScript.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptParts parts = InstallOf(c.element);
        // An empty string adds no values, so the default scope applies unless a case sets <Scope>.
        parts.customInfo = c.values;
        ASSERT_TRUE(WriteFileBytes(path, CompleteScript(parts)));
        // With --werror, a case expected to pass must also print nothing at all, not even a
        // warning.
        Result r = Run({path, "--werror"});
        EXPECT_EQ(c.error ? 1 : 0, r.status) << r.err;
        if (c.error)
            EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
        else
            EXPECT_EQ("", r.err);
    }
}

// The welcome, tip and result texts share one message control of about
// five lines: a text that takes more is a warning with its line count, in
// each language. Line breaks (written as character references: the
// script's own are blanks) count, East Asian characters are twice as
// wide as the average, a word longer than the line breaks within.
TEST_F(ZpackCheck, WizardTextsThatDoNotFitTheirControl) {
    // The sentence is 37 bytes. Ten of them, 370 bytes, still fit the five lines, and sixteen, 592
    // bytes, take seven.
    const std::string sentence = "Thank you for choosing this product. ";  // about 0.4 of a line
    auto times = [](const std::string& text, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += text;
        return out;
    };
    const std::string han = "\xE5\xAE\x89";  // one Han character
    struct Case {
        const char* what;
        const char* key;
        std::string text;
        int lines;  // 0: fits
    } cases[] = {
        {"two sentences", "IDS_WELCOME_INSTALL", times(sentence, 2), 0},
        {"five lines of sentences", "IDS_WELCOME_INSTALL", times(sentence, 10), 0},
        {"seven lines of sentences", "IDS_INSTALL_OK", times(sentence, 16), 7},
        {"five lines by line breaks", "IDS_UNINSTALL_FAILED", "a&#10;b&#13;&#10;c&#10;d&#10;e", 0},
        {"seven lines by line breaks", "IDS_UNINSTALL_FAILED", "a&#10;b&#13;&#10;c&#10;d&#10;e&#10;&#10;f", 7},
        {"one long word", "IDS_WELCOME_UNINSTALL", std::string(400, 'm'), 9},
        {"Latin letters that fit", "IDS_TIP_INSTALLING_PRODUCT", std::string(200, 'a'), 0},
        {"as many Han characters", "IDS_TIP_INSTALLING_PRODUCT", times(han, 200), 6},
    };
    const std::string path = work_.Path() + "SetupScript.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptParts parts;
        parts.skipText = c.key;
        // Only zh_cn and en_us carry the long text, while zh_tw gets "x", which is why no zh_tw
        // warning may appear.
        parts.texts = std::string("<") + c.key + "><zh_cn>" + c.text + "</zh_cn><zh_tw>x</zh_tw><en_us>" + c.text +
                      "</en_us></" + c.key + ">\n";
        ASSERT_TRUE(WriteFileBytes(path, CompleteScript(parts)));
        Result r = Run({path});
        // An overlong text is a warning, so the plain run still exits with 0.
        EXPECT_EQ(0, r.status) << r.err;
        if (!c.lines) {
            EXPECT_EQ("", r.err);
            continue;
        }
        for (const char* language : {"zh_cn", "en_us"})
            EXPECT_NE(std::string::npos,
                      r.err.find(std::string("warning: text ") + c.key + " <" + language + "> takes about " +
                                 std::to_string(c.lines) + " lines in the wizard, whose message shows 5 at a time"))
                << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("<zh_tw>")) << r.err;
        // Under --werror the same warning makes the run fail.
        EXPECT_EQ(1, Run({path, "--werror"}).status);
    }
}

// A script where a product keeps it, DIR/PackageFiles/SetupScript.xml, is
// checked against DIR's files without --package; a script elsewhere is
// not (there is no product to look into).
TEST_F(ZpackCheck, ProductDirectoryFromTheScriptsPlace) {
    ScriptParts parts = InstallOf("<File Src=\"$(srcroot)PackageFiles\\app.exe\" Dest=\"$(InstallDir)\\app.exe\"/>");
    const std::string product = Product({});
    const std::string inProduct = product + "PackageFiles/SetupScript.xml";
    ASSERT_TRUE(WriteFileBytes(inProduct, CompleteScript(parts)));
    const std::string elsewhere = Write(CompleteScript(parts));

    // The product directory is found from the script's place. It is named without its trailing
    // '/', and its missing app.exe is an error even without --package.
    Result missing = Run({inProduct});
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.err.find("error: <File> Src names PackageFiles\\app.exe in the package, but " +
                                                  product.substr(0, product.size() - 1) + " holds no such file"))
        << missing.err;
    // Relative to the working directory, as a script author types it.
    Result relative =
        RunCommand({zpack_, "check", "PackageFiles/SetupScript.xml"}, work_.Path(), "cd '" + product + "' &&");
    EXPECT_EQ(1, relative.status) << relative.err;
    EXPECT_NE(std::string::npos, relative.err.find("but . holds no such file")) << relative.err;
    // The same script outside a product is not checked against any files, so it passes.
    EXPECT_EQ(0, Run({elsewhere}).status);

    // APP.exe satisfies Src app.exe, since the lookup ignores case.
    ASSERT_TRUE(WriteFileBytes(product + "PackageFiles/APP.exe", "x"));
    Result found = Run({inProduct, "--werror"});
    EXPECT_EQ(0, found.status) << found.err;

    Result help = Run({"--help"});
    // The help text describes the layout that lets the product directory be found.
    EXPECT_NE(std::string::npos, help.out.find("DIR/PackageFiles/SetupScript.xml")) << help.out;
}

// The complete example of the script's documentation is a script a reader
// can start from: it passes --werror with a product holding the files it
// names.
TEST_F(ZpackCheck, TheDocumentedExamplePasses) {
    std::string page;
    ASSERT_TRUE(ReadFileBytes(SourcePath("docs/setup-script.md"), page));
    // The first xml block after the heading is taken.
    const size_t heading = page.find("\n## A complete example\n");
    ASSERT_NE(std::string::npos, heading);
    const size_t start = page.find("```xml\n", heading);
    ASSERT_NE(std::string::npos, start);
    const size_t end = page.find("\n```", start + 7);
    ASSERT_NE(std::string::npos, end);
    // start + 7 skips the 7 bytes of "```xml\n", and end + 1 keeps the block's final newline.
    const std::string example = page.substr(start + 7, end + 1 - (start + 7));

    // Every path into the package: a directory copy gets one file in it.
    std::vector<std::string> files;
    for (size_t at = 0; (at = example.find("$(srcroot)", at)) != std::string::npos;) {
        // 10 skips "$(srcroot)". The path runs to the next quote and its backslashes are turned
        // into '/'.
        at += 10;
        std::string file = example.substr(at, example.find('"', at) - at);
        std::replace(file.begin(), file.end(), '\\', '/');
        if (file.size() >= 2 && file.compare(file.size() - 2, 2, "/*") == 0) file.replace(file.size() - 1, 1, "f.txt");
        files.push_back(file);
    }
    EXPECT_FALSE(files.empty());
    const std::string path = Product(files) + "PackageFiles/SetupScript.xml";
    ASSERT_TRUE(WriteFileBytes(path, example));
    Result r = Run({path, "--werror"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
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
    // EntryKey puts the entry's key behind a variable, so the check has to look at expanded
    // values.
    parts.customInfo = "<EntryKey>SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                       "$(ProductCode)</EntryKey>";
    const std::string path = Write(CompleteScript(parts));
    Result r = Run({path});
    EXPECT_EQ(0, r.status) << r.err;
    // Two adds are warned about: the one through $(EntryKey) and the lower-case wow6432node key.
    // The "\\Sub" key and the HKEY_CLASSES_ROOT root are not. The one delete is warned about too.
    // Each search resumes one byte past its match, so no match is counted twice.
    size_t adds = 0, deletes = 0;
    for (size_t at = 0; (at = r.err.find("<AddRegister> into the product's uninstall entry", at)) != std::string::npos; ++at)
        ++adds;
    for (size_t at = 0; (at = r.err.find("<DelRegister> of the product's uninstall entry", at)) != std::string::npos; ++at)
        ++deletes;
    EXPECT_EQ(2u, adds) << r.err;
    EXPECT_EQ(1u, deletes) << r.err;
    // The warnings alone leave exit status 0, but under --werror they fail the run.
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
        // win64 fixes the values of $(pf64) and $(pf32) that appear in the messages.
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
    // 11 and 12 are the lengths of "<SetupInfo>" and "</SetupInfo>", so both tags are renamed.
    script.replace(script.find("<SetupInfo>"), 11, "<SetupInf>");
    script.replace(script.find("</SetupInfo>"), 12, "</SetupInf>");
    Result r = Run({Write(script)});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos,
              r.err.find(":3:1: warning: section <SetupInf> is not read by the installer: did you mean <SetupInfo>?"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("undefined variable")) << r.err;
    // stderr holds two newlines in all. The variables that the section would define give no
    // undefined-variable line.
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

// Status 2 is for a command-line mistake: no script, two scripts, an unknown option or target, or
// a bad or missing --lang. --lang 11 is refused while 10 is accepted. A missing script file gives
// 1, and a valid command on the example gives 0.
TEST_F(ZpackCheck, CommandLine) {
    std::string example = ExampleScript();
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
        // The last argument names the failing case in the message.
        EXPECT_EQ(c.status, r.status) << (c.args.empty() ? "" : c.args.back()) << ": " << r.err;
    }
}

}  // namespace
#endif

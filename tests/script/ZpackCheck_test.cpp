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
         {":5:1: not well-formed XML"}},
        {"no declaration", "<Config>" + std::string(kProduct) + "</Config>",
         {":1:1: no XML declaration"}},
        {"unsupported encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Config>" + std::string(kProduct) +
             "</Config>",
         {":1:1: unsupported encoding 'ISO-8859-1'"}},
        {"no Config", std::string(kHead) + "<config/>", {": no <Config> element"}},
        {"references",
         std::string(kHead) + "<Config>\n" + kProduct +
             "<CustomInfo><A>$(b)</A><B>1</B></CustomInfo>\n<!-- $(Gone) -->\n<X a=\"$(pf32\"/>\n</Config>",
         {":4:16: undefined variable $(b)", "did you mean $(B)?", ":5:6: undefined variable $(Gone)",
          ":6:7: '$(' without a closing ')'"}},
        {"long name",
         std::string(kHead) + "<Config>" + kProduct + "<X>$(" + std::string(128, 'n') + ")</X></Config>",
         {"variable name of 128 bytes"}},
        {"endless chain",
         std::string(kHead) + "<Config>\n" + kProduct +
             "<CustomInfo>\n<A>$(B)</A>\n<B>[$(A)]</B>\n</CustomInfo>\n</Config>",
         {": the chain of references never ends: A -> B -> A"}},
        {"product values",
         std::string(kHead) + "<Config>\n<SetupInfo><ProductName>P</ProductName>\n"
                              "<Version>1.2.3</Version><InstallDir/></SetupInfo>\n</Config>",
         {": missing product value ProductCode", ": missing product value Publisher",
          ":4:1: Version '1.2.3' does not parse", "product value InstallDir is empty"}},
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
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("Action \"Insall\":\n  File src=\"C:\\Users\\User\\AppData\\Local\\Temp\\"
                         "ZerpaneV2Package_0000ABCD\\a.txt\" dest=\"C:\\Program Files\\P\"\n    Sub : t & u\n"))
        << r.out;
}

TEST_F(ZpackCheck, ChineseScripts) {
    for (const char* file : {"SetupScript_gbk.xml", "SetupScript_gb18030.xml"}) {
        // Their product code and publisher are complete; the texts come out in UTF-8.
        Result r = Run({SourcePath(std::string("tests/script/data/") + file), "--dump", "--lang", "0"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("ProductName = \xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\n"))
            << r.out;
    }
}

// <AddRegister> elements that would write nothing or stop their list are
// warnings: the installer accepts the script, so the check still passes.
TEST_F(ZpackCheck, RegistryValueWarnings) {
    std::string path = Write(std::string(kHead) + "<Config>\n" + kProduct +
                             "<Action name=\"Insall\">\n"
                             "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueType=\"reg_sz\" ValueData=\"a\"/>\n"
                             "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueData=\"a\"/>\n"
                             "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueType=\"REG_BINARY\" ValueData=\"0A 0B\"/>\n"
                             "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueType=\"REG_BINARY\" ValueData=\"ABC\"/>\n"
                             "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueType=\"REG_BINARY\" ValueData=\"0a0B\"/>\n"
                             "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueType=\"REG_DWORD\" ValueData=\"12abc\"/>\n"
                             "</Action></Config>\n");
    Result r = Run({path});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("the installer would load this script")) << r.out;
    const char* const expected[] = {
        ":5:1: warning: AddRegister with unknown ValueType 'reg_sz' writes nothing",
        ":6:1: warning: AddRegister without ValueType writes nothing",
        ":7:1: warning: REG_BINARY ValueData '0A 0B' is not hexadecimal",
        ":8:1: warning: REG_BINARY ValueData 'ABC' is not hexadecimal",
    };
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = r.err.find(line, at);
        EXPECT_NE(std::string::npos, found) << "'" << line << "' in:\n" << r.err;
        if (found != std::string::npos) at = found;
    }
    // The good elements say nothing: four lines in all.
    EXPECT_EQ(4, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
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

// zpack build, run as a vendor runs it, and the installers it writes read
// back by the tools a vendor has: objdump, wrestool and zpack itself.
// Native only: the packer is a build-machine tool.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CompleteScript.h"
#include "TestSupport.h"

namespace {

const std::string kScript = CompleteScript();

using Result = CommandResult;

class ZpackBuild : public ::testing::Test {
protected:
    void SetUp() override {
        zpack_ = std::string(ZS_BINARY_DIR) + "/zpack";
        ASSERT_EQ(access(zpack_.c_str(), X_OK), 0) << "build the zpack target first: " << zpack_;
        product_ = work_.Path() + "product/";
        ASSERT_EQ(mkdir(product_.c_str(), 0755), 0);
        MakeDir("PackageFiles");
        MakeFile("PackageFiles/SetupScript.xml", kScript);
    }

    // Runs a command line (words quoted here) with ZPACK_STUB unset.
    Result Shell(const std::vector<std::string>& words) {
        return RunCommand(words, work_.Path(), "env -u ZPACK_STUB");
    }
    Result Zpack(std::vector<std::string> args) {
        args.insert(args.begin(), zpack_);
        return Shell(args);
    }

    static std::string StubPath(const std::string& name) {
        return std::string(ZS_BINARY_DIR) + "/test-stubs/" + name;
    }
    void MakeDir(const std::string& relative) {
        ASSERT_EQ(mkdir((product_ + relative).c_str(), 0755), 0) << relative;
    }
    void MakeFile(const std::string& relative, const std::string& bytes) {
        ASSERT_TRUE(WriteFileBytes(product_ + relative, bytes)) << relative;
    }

    std::string zpack_;
    TempDir work_;
    TempDir out_;
    std::string product_;
};

struct ToolCase {
    const char* stub;
    const char* objdump;
};

TEST_F(ZpackBuild, InstallersReadBackByObjdumpWrestoolAndZpack) {
    std::string app(200000, '\0');
    for (size_t i = 0; i < app.size(); ++i) app[i] = static_cast<char>((i * 40503u) >> 5);
    MakeDir("Program");
    MakeFile("Program/app.bin", app);
    MakeDir("Program/empty");

    std::string pkg = work_.Path() + "p.pkg";
    ASSERT_EQ(Zpack({"package", product_, "-o", pkg}).status, 0);
    std::string pkgBytes, expectedListing;
    ASSERT_TRUE(ReadFileBytes(pkg, pkgBytes));
    Result listed = Zpack({"list", pkg});
    ASSERT_EQ(listed.status, 0) << listed.err;
    expectedListing = listed.out;

    const ToolCase cases[] = {{"stub32.exe", "i686-w64-mingw32-objdump"},
                              {"stub32-last.exe", "i686-w64-mingw32-objdump"},
                              {"stub64.exe", "x86_64-w64-mingw32-objdump"}};
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.stub);
        std::string setup = out_.Path() + "Setup.exe";
        // Stored as it is, so that the resource is the package file's bytes.
        Result r = Zpack({"build", product_, "-o", setup, "--stub", StubPath(c.stub), "--store"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(DirectoryNames(out_.Path()), std::vector<std::string>{"Setup.exe"});

        // The stub's resources are all there, and the package as 256/170.
        Result wrestool = Shell({"wrestool", "-l", setup});
        ASSERT_EQ(wrestool.status, 0) << "wrestool (icoutils) is needed: " << wrestool.err;
        for (const char* line : {"--type=3 --name=1 --language=1033", "--type=5 --name=102 --language=1033",
                                 "--type=10 --name='STUBNOTE' --language=1033",
                                 "--type=14 --name=128 --language=1033", "--type=16 --name=1 --language=1033",
                                 "--type=24 --name=1 --language=1033", "--type=256 --name=170 --language=0",
                                 "--type=256 --name=172 --language=0"})
            EXPECT_NE(wrestool.out.find(line), std::string::npos) << line << "\n" << wrestool.out;
        EXPECT_NE(wrestool.out.find("size=" + std::to_string(pkgBytes.size()) + "]"), std::string::npos)
            << wrestool.out;

        Result objdump = Shell({c.objdump, "-p", setup});
        ASSERT_EQ(objdump.status, 0) << objdump.err;
        EXPECT_NE(objdump.out.find("Resource Directory [.rsrc]"), std::string::npos);
        EXPECT_NE(objdump.out.find("Entry: ID: 0x000100"), std::string::npos) << "type 256";
        EXPECT_NE(objdump.out.find("Entry: ID: 0x0000aa"), std::string::npos) << "name 170";

        // zpack reads the package inside the installer as it reads the
        // package file, and extracts the same bytes.
        r = Zpack({"list", setup});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expectedListing);
        std::string dest = work_.Path() + "x-" + c.stub;
        r = Zpack({"extract", setup, dest});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(dest + "/Program/app.bin", bytes));
        EXPECT_TRUE(bytes == app);
        ASSERT_TRUE(ReadFileBytes(dest + "/PackageFiles/SetupScript.xml", bytes));
        EXPECT_EQ(bytes, kScript);
        struct stat st;
        EXPECT_EQ(stat((dest + "/Program/empty").c_str(), &st), 0);
        ASSERT_EQ(unlink(setup.c_str()), 0);
    }
    // The 32-bit stubs are large-address aware and stay so.
    Result r = Zpack({"build", product_, "-o", out_.Path() + "Setup.exe", "--stub", StubPath("stub32.exe")});
    ASSERT_EQ(r.status, 0) << r.err;
    Result objdump = Shell({"i686-w64-mingw32-objdump", "-p", out_.Path() + "Setup.exe"});
    EXPECT_NE(objdump.out.find("large address aware"), std::string::npos);
}

// UTF-16LE bytes of an ASCII text, as a version block holds its strings.
std::string Utf16(const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

// The installer says it is the product's setup program, not the engine's,
// and shows the product's icon: read back by wrestool.
TEST_F(ZpackBuild, VersionInformationAndIconComeFromTheProduct) {
    const std::string icon = SourcePath("src/res/Setup.ico");
    std::string setup = out_.Path() + "HelloSetup.exe";
    Result r = Zpack({"build", product_, "-o", setup, "--stub", StubPath("stub32.exe"), "--icon", icon});
    ASSERT_EQ(r.status, 0) << r.err;

    Result version = Shell({"wrestool", "-x", "--raw", "-t16", "-n1", setup});
    ASSERT_EQ(version.status, 0) << version.err;
    // Each value follows its key (after the key's terminator and padding).
    const std::pair<const char*, const char*> strings[] = {
        {"ProductName", "Build Test"}, {"CompanyName", "Zerpane Tests"}, {"ProductVersion", "2.1.0.7"},
        {"FileVersion", "2.1.0.7"}, {"FileDescription", "Build Test Setup"}, {"OriginalFilename", "HelloSetup.exe"}};
    for (const auto& s : strings) {
        const size_t key = version.out.find(Utf16(s.first) + std::string(2, '\0'));
        ASSERT_NE(key, std::string::npos) << s.first;
        EXPECT_LE(version.out.find(Utf16(s.second), key), key + 2 * std::strlen(s.first) + 4) << s.first;
    }
    // The fixed part: signature, structure version, then 2.1.0.7 as file
    // and product version.
    const std::string fixed("\xBD\x04\xEF\xFE\x00\x00\x01\x00\x01\x00\x02\x00\x07\x00\x00\x00"
                            "\x01\x00\x02\x00\x07\x00\x00\x00", 24);
    EXPECT_NE(version.out.find(fixed), std::string::npos);
    EXPECT_EQ(version.out.find(Utf16("Test stub")), std::string::npos) << "the stub's own version is gone";

    // wrestool makes the icon file again from the group and its images (it
    // writes as many bytes more as the group has, whatever follows the
    // last image in the executable, for a stub built by windres as well).
    std::string original;
    ASSERT_TRUE(ReadFileBytes(icon, original));
    Result group = Shell({"wrestool", "-x", "-t14", "-n128", setup});
    ASSERT_EQ(group.status, 0) << group.err;
    EXPECT_TRUE(group.out.compare(0, original.size(), original) == 0) << group.out.size() << " bytes";

    // An icon file that is none is refused before anything is written.
    std::string notIcon = work_.Path() + "x.ico";
    ASSERT_TRUE(WriteFileBytes(notIcon, "GIF89a"));
    ASSERT_EQ(unlink(setup.c_str()), 0);
    r = Zpack({"build", product_, "-o", setup, "--stub", StubPath("stub32.exe"), "--icon", notIcon});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("x.ico': not an icon file"), std::string::npos) << r.err;
    EXPECT_TRUE(DirectoryNames(out_.Path()).empty());
}

TEST_F(ZpackBuild, TheStubComesFromTheEnvironmentWithoutStub) {
    std::string setup = out_.Path() + "Setup.exe";
    Result r = Shell({"env", "ZPACK_STUB=" + StubPath("stub64.exe"), zpack_, "build", product_, "-o", setup});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Zpack({"list", setup}).status, 0);
}

// Every refusal: a non-zero status, the reason on stderr, and no output
// (not even a temporary file) in the output directory.
TEST_F(ZpackBuild, RefusesAndLeavesNothing) {
    std::string notAnExe = work_.Path() + "notes.txt";
    ASSERT_TRUE(WriteFileBytes(notAnExe, "MZ but only text"));
    // An executable that is no stub of this engine: a stub whose mark reads
    // otherwise.
    std::string stubBytes;
    ASSERT_TRUE(ReadFileBytes(StubPath("stub32.exe"), stubBytes));
    const size_t mark = stubBytes.find("zsetup installer stub");
    ASSERT_NE(mark, std::string::npos);
    stubBytes[mark] = 'Z';
    std::string foreign = work_.Path() + "other.exe";
    ASSERT_TRUE(WriteFileBytes(foreign, stubBytes));
    std::string badScript = std::string(kScript);
    badScript.replace(badScript.find("$(pf32)"), 7, "$(nowhere)");
    std::string setup = out_.Path() + "Setup.exe";
    std::string stub = StubPath("stub32.exe");

    struct Case {
        const char* what;
        std::string script;  // empty: no script at all
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } cases[] = {
        {"a script the check refuses", badScript, {"-o", setup, "--stub", stub},
         {"nowhere", "would stop the installer"}},
        {"no script", "", {"-o", setup, "--stub", stub}, {"holds no PackageFiles/SetupScript.xml"}},
        {"a stub that is no executable", kScript, {"-o", setup, "--stub", notAnExe},
         {"is not a Windows executable"}},
        {"an executable that is no stub", kScript, {"-o", setup, "--stub", foreign},
         {"other.exe' is not an installer stub of this engine"}},
        {"a missing stub", kScript, {"-o", setup, "--stub", work_.Path() + "none.exe"}, {"none.exe"}},
        {"no stub given", kScript, {"-o", setup}, {"--stub"}},
        {"the output inside the product", kScript, {"-o", product_ + "Setup.exe", "--stub", stub},
         {"inside the product directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.script.empty())
            ASSERT_EQ(unlink((product_ + "PackageFiles/SetupScript.xml").c_str()), 0);
        else
            MakeFile("PackageFiles/SetupScript.xml", c.script);
        std::vector<std::string> args = {"build", product_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Zpack(args);
        EXPECT_NE(r.status, 0);
        for (const std::string& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
        EXPECT_TRUE(DirectoryNames(out_.Path()).empty());
        EXPECT_EQ(DirectoryNames(product_), std::vector<std::string>{"PackageFiles"});
    }
}

TEST_F(ZpackBuild, ListAndExtractNameAnExecutableWithoutAPackage) {
    for (const char* command : {"list", "extract"}) {
        std::vector<std::string> args = {command, StubPath("stub32.exe")};
        if (std::string(command) == "extract") args.push_back(out_.Path() + "x");
        Result r = Zpack(args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("is an executable without a package"), std::string::npos) << r.err;
    }
}

}  // namespace
#endif

// zpack build, run as a vendor runs it, and the installers it writes read
// back by the tools a vendor has: objdump, wrestool and zpack itself.
// Native only: the packer is a build-machine tool.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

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

// The output's directories that are missing are made, relative to the
// working directory or absolute; a file in the way of one is named, and
// nothing is left behind it.
TEST_F(ZpackBuild, MakesTheDirectoriesOfTheOutput) {
    const std::string stub = StubPath("stub32.exe");
    for (const std::string& setup : {std::string("out/Setup.exe"), out_.Path() + "a/b/c/Setup.exe"}) {
        SCOPED_TRACE(setup);
        Result r = Zpack({"build", product_, "-o", setup, "--stub", stub});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Zpack({"list", setup}).status, 0);
    }
    ASSERT_TRUE(WriteFileBytes(out_.Path() + "file", "in the way"));
    Result r = Zpack({"build", product_, "-o", out_.Path() + "file/sub/Setup.exe", "--stub", stub});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create the directory '" + out_.Path() + "file/sub'"), std::string::npos) << r.err;
    EXPECT_EQ(DirectoryNames(out_.Path()), (std::vector<std::string>{"a", "file"}));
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
        {"the output in new directories inside the product", kScript,
         {"-o", product_ + "new/sub/Setup.exe", "--stub", stub}, {"inside the product directory"}},
        {"a script the check refuses, the output in new directories", badScript,
         {"-o", out_.Path() + "new/Setup.exe", "--stub", stub}, {"would stop the installer"}},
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

// The default build compresses: list and extract read the installer's
// package through its frames, with the code page its record names, and the
// files come back as they were whether they are empty, lie across frame
// boundaries, are exactly one frame long or do not compress.
TEST_F(ZpackBuild, CompressedInstallersRoundTrip) {
    const size_t frame = 8u << 20;
    std::string text;
    while (text.size() < 2 * frame + 777) text += "Every peer compresses its payload. " + std::to_string(text.size());
    text.resize(2 * frame + 777);
    std::string random(frame, '\0');
    uint32_t x = 12345;
    for (char& c : random) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    MakeDir("Program");
    MakeFile("Program/text.txt", text);
    MakeFile("Program/random.bin", random);
    MakeFile("Program/empty.dat", "");
    MakeFile("Program/\xE4\xB8\xAD\xE6\x96\x87.txt", "zh");  // 中文.txt
    MakeDir("Program/empty");

    const std::string setup = out_.Path() + "Setup.exe";
    Result r = Zpack({"build", product_, "-o", setup, "--stub", StubPath("stub32.exe"), "--codepage", "936"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(setup.c_str(), &st), 0);
    EXPECT_LT(static_cast<size_t>(st.st_size), frame + text.size() / 20) << "the text compresses, the random bytes do not";

    r = Zpack({"list", setup, "--info"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"code page\t936\n", "storage\tzstd frames\n", "frame size\t8388608\n",
                             "filter\tx86 branches", "frames\t4 (", "(matches the package)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    // Names in the record's code page without --codepage; --codepage still rules.
    r = Zpack({"list", setup});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\\Program\\\xE4\xB8\xAD\xE6\x96\x87.txt\t2\t"), std::string::npos) << r.out;
    r = Zpack({"list", setup, "--codepage", "1252"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("\xE4\xB8\xAD\xE6\x96\x87"), std::string::npos) << r.out;

    const std::string dest = work_.Path() + "x";
    r = Zpack({"extract", setup, dest});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& file : std::vector<std::pair<std::string, std::string>>{
             {"text.txt", text}, {"random.bin", random}, {"empty.dat", ""}, {"\xE4\xB8\xAD\xE6\x96\x87.txt", "zh"}}) {
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(dest + "/Program/" + file.first, bytes)) << file.first;
        EXPECT_TRUE(bytes == file.second) << file.first;
    }
    EXPECT_EQ(stat((dest + "/Program/empty").c_str(), &st), 0);
    r = Zpack({"extract", setup, work_.Path() + "one", "--entry", "Program/text.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string one;
    ASSERT_TRUE(ReadFileBytes(work_.Path() + "one/Program/text.txt", one));
    EXPECT_TRUE(one == text);

    // A stored build is larger, and reads the same.
    const std::string stored = out_.Path() + "Stored.exe";
    r = Zpack({"build", product_, "-o", stored, "--stub", StubPath("stub64.exe"), "--codepage", "936", "--store"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Zpack({"list", stored, "--info"});
    EXPECT_NE(r.out.find("storage\tstored\n"), std::string::npos) << r.out;
    EXPECT_EQ(Zpack({"list", stored}).out, Zpack({"list", setup}).out);
}

// A byte flipped in a built installer's package: extract refuses it, and
// list --info says so.
// Without --codepage the names go in as UTF-8, the record says so, and
// list and extract give back exactly the names of the product directory,
// whatever script they are in.
TEST_F(ZpackBuild, NamesAreStoredInUtf8ByDefault) {
    const char* const names[] = {
        "\xE4\xB8\xAD\xE6\x96\x87\xE8\xAF\xB4\xE6\x98\x8E.txt",   // 中文说明.txt
        "\xE7\xB9\x81\xE9\xAB\x94\xE8\xAA\xAA\xE6\x98\x8E.txt",   // 繁體說明.txt
        "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt",                 // テスト.txt
        "\xD0\xA1\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0.txt",  // Справка.txt
        "R\xC3\xA9sum\xC3\xA9.txt",                                     // Résumé.txt
    };
    MakeDir("Program");
    MakeDir("Program/\xE7\x9B\xAE\xE5\xBD\x95");  // 目录
    for (const char* name : names) MakeFile(std::string("Program/\xE7\x9B\xAE\xE5\xBD\x95/") + name, name);

    const std::string setup = out_.Path() + "Setup.exe";
    Result r = Zpack({"build", product_, "-o", setup, "--stub", StubPath("stub32.exe")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Zpack({"list", setup, "--info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("code page\t65001\n"), std::string::npos) << r.out;

    r = Zpack({"list", setup});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : names)
        EXPECT_NE(r.out.find(std::string("\\Program\\\xE7\x9B\xAE\xE5\xBD\x95\\") + name + "\t"), std::string::npos)
            << name << "\n" << r.out;

    const std::string dest = work_.Path() + "x";
    r = Zpack({"extract", setup, dest});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> written = DirectoryNames(dest + "/Program/\xE7\x9B\xAE\xE5\xBD\x95");
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expected);
    for (const char* name : names) {
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(dest + "/Program/\xE7\x9B\xAE\xE5\xBD\x95/" + name, bytes)) << name;
        EXPECT_EQ(bytes, name);
    }

    // The help says what --codepage is still for.
    r = Zpack({"build", "--help"});
    EXPECT_NE(r.out.find("older form"), std::string::npos) << r.out;
}

TEST_F(ZpackBuild, DamagedPackageIsRefused) {
    MakeFile("readme.txt", std::string(100000, 'r'));
    const std::string setup = out_.Path() + "Setup.exe";
    ASSERT_EQ(Zpack({"build", product_, "-o", setup, "--stub", StubPath("stub32.exe")}).status, 0);
    Result r = Zpack({"list", setup, "--info"});
    const size_t at = r.out.find("stored at\t");
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t offset = std::strtoul(r.out.c_str() + at + 10, nullptr, 10);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(setup, bytes));
    bytes[offset + 40] ^= 1;
    ASSERT_TRUE(WriteFileBytes(setup, bytes));

    r = Zpack({"extract", setup, work_.Path() + "x"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("is damaged: its SHA-256 digest differs from its record's"), std::string::npos) << r.err;
    r = Zpack({"list", setup, "--info"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("DOES NOT MATCH"), std::string::npos) << r.out;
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

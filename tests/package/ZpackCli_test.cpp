// The packer's package, list and extract commands, run as a user runs them.
// Native only: the packer is a build-machine tool.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using Result = CommandResult;

// Fixture: each test gets fresh temporary directories, work_ for the tree to pack and for
// extractions, and out_ for package output only, so that an emptiness check on out_ sees nothing
// but what zpack wrote.
class ZpackCli : public ::testing::Test {
protected:
    // Stops the test early when the zpack binary is not built; src_ ends in a slash so that
    // MakeDir and MakeFile can append relative paths directly.
    void SetUp() override {
        zpack_ = std::string(ZS_BINARY_DIR) + "/zpack";
        ASSERT_EQ(access(zpack_.c_str(), X_OK), 0) << "build the zpack target first: " << zpack_;
        src_ = work_.Path() + "src/";
        ASSERT_EQ(mkdir(src_.c_str(), 0755), 0);
    }

    // Puts the binary path first and runs with work_ as the working directory, so relative paths
    // in a command resolve there.
    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), zpack_);
        return RunCommand(args, work_.Path());
    }

    void MakeDir(const std::string& relative) { ASSERT_EQ(mkdir((src_ + relative).c_str(), 0755), 0) << relative; }
    void MakeFile(const std::string& relative, const std::string& bytes) {
        ASSERT_TRUE(WriteFileBytes(src_ + relative, bytes)) << relative;
    }


    // Fails, says so in one line on stderr that names `mention`, and leaves
    // the output directory empty.
    void ExpectPackageFails(const std::string& mention, const std::vector<std::string>& extra = {}) {
        // The output is always out_/p.pkg; checking that out_ is empty afterwards catches a
        // leftover final file or temporary file alike.
        std::vector<std::string> args = {"package", src_, "-o", out_.Path() + "p.pkg"};
        args.insert(args.end(), extra.begin(), extra.end());
        Result r = Run(args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(mention), std::string::npos) << r.err;
        // Needed before the next check: on an empty stderr, size() - 1 wraps to npos, which is
        // what find returns when there is no newline, so an empty message would otherwise pass.
        ASSERT_FALSE(r.err.empty());
        // Equal only when the first newline is the last byte, i.e. exactly one line ending in a
        // newline.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_TRUE(DirectoryNames(out_.Path()).empty());
    }

    std::string zpack_;
    TempDir work_;
    TempDir out_;
    std::string src_;
};

TEST_F(ZpackCli, PackageListExtractRoundTrip) {
    std::string app(100000, '\0');
    // Gives varied, non-constant content, e.g. i = 1 gives 7919 >> 3 = 989, stored as 989 mod 256
    // = 221.
    for (size_t i = 0; i < app.size(); ++i) app[i] = static_cast<char>((i * 7919) >> 3);
    MakeDir("PackageFiles");
    MakeFile("PackageFiles/SetupScript.xml", "<Setup/>");
    MakeDir("PackageFiles/Product 1.0");
    MakeFile("PackageFiles/Product 1.0/app.exe", app);
    MakeFile("PackageFiles/Product 1.0/zero.dat", "");
    MakeDir("PackageFiles/Empty");
    MakeFile("README", "read me");

    std::string pkg = out_.Path() + "p.pkg";
    Result r = Run({"package", src_, "-o", pkg});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DirectoryNames(out_.Path()), std::vector<std::string>{"p.pkg"});

    r = Run({"list", pkg});
    ASSERT_EQ(r.status, 0) << r.err;
    // Sorted by name in every directory; offsets absolute.
    EXPECT_EQ(r.out,
              "\\PackageFiles\\Empty\\\t8\t0\t0x80\n"
              "\\PackageFiles\\Product 1.0\\app.exe\t100000\t8\t0x00\n"
              "\\PackageFiles\\Product 1.0\\zero.dat\t0\t100008\t0x00\n"
              "\\PackageFiles\\SetupScript.xml\t8\t100057\t0x00\n"
              "README\t7\t100143\t0x00\n");

    std::string dest = work_.Path() + "out";
    r = Run({"extract", pkg, dest});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dest + "/PackageFiles/Product 1.0/app.exe", bytes));
    EXPECT_EQ(bytes, app);
    ASSERT_TRUE(ReadFileBytes(dest + "/PackageFiles/Product 1.0/zero.dat", bytes));
    EXPECT_EQ(bytes, "");
    ASSERT_TRUE(ReadFileBytes(dest + "/README", bytes));
    EXPECT_EQ(bytes, "read me");
    struct stat st;
    ASSERT_EQ(stat((dest + "/PackageFiles/Empty").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // One entry, named in another case and with slashes, with or without
    // the leading separator whichever way the listing shows the path.
    for (const char* entry : {"/packagefiles/setupscript.XML", "packagefiles/setupscript.XML",
                              "PackageFiles\\SetupScript.xml"}) {
        SCOPED_TRACE(entry);
        std::string one = work_.Path() + "one";
        // Each pass extracts into the same directory and must still succeed; DirectoryNames then
        // shows that only the entry's own path was written.
        r = Run({"extract", pkg, one, "--entry", entry});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(ReadFileBytes(one + "/PackageFiles/SetupScript.xml", bytes));
        EXPECT_EQ(bytes, "<Setup/>");
        EXPECT_EQ(DirectoryNames(one), std::vector<std::string>{"PackageFiles"});
    }
    std::string one = work_.Path() + "one";
    // A leading backslash is accepted even though the listing shows this root entry without one.
    r = Run({"extract", pkg, one, "--entry", "\\README"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(ReadFileBytes(one + "/README", bytes));

    // An entry not in the package fails, and the message names it.
    r = Run({"extract", pkg, one, "--entry", "\\PackageFiles\\nothing.txt"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("nothing.txt"), std::string::npos) << r.err;

    // Packing the same tree again gives the same bytes.
    std::string again = work_.Path() + "again.pkg", first;
    // Byte-for-byte comparison of two runs, so any run-to-run difference in the written package
    // fails the test.
    ASSERT_EQ(Run({"package", src_, "-o", again}).status, 0);
    ASSERT_TRUE(ReadFileBytes(pkg, first));
    ASSERT_TRUE(ReadFileBytes(again, bytes));
    EXPECT_EQ(first, bytes);
}

TEST_F(ZpackCli, ChineseNamesNeedCodePage936) {
    MakeFile("\xE4\xB8\xAD\xE6\x96\x87.txt", "zh");  // 中文.txt
    // Both calls hit the same single-line message, since ExpectPackageFails checks one mention at
    // a time: the file's name, and the code page that would encode it.
    ExpectPackageFails("\xE4\xB8\xAD\xE6\x96\x87.txt");
    ExpectPackageFails("code page 936 can (--codepage 936)");

    std::string pkg = out_.Path() + "p.pkg";
    Result r = Run({"package", src_, "-o", pkg, "--codepage", "936"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The --codepage=VALUE form is accepted as well as two separate words.
    r = Run({"list", pkg, "--codepage=936"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\xE4\xB8\xAD\xE6\x96\x87.txt\t2\t0\t0x00\n");

    std::string dest = work_.Path() + "out";
    ASSERT_EQ(Run({"extract", pkg, dest, "--codepage", "936"}).status, 0);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dest + "/\xE4\xB8\xAD\xE6\x96\x87.txt", bytes));
    EXPECT_EQ(bytes, "zh");
}

TEST_F(ZpackCli, RefusedTreesLeaveNoOutput) {
    MakeDir("d");
    MakeFile("d/ok.txt", "ok");
    // Each case below adds one offending entry, checks the refusal, then removes it, so that every
    // refusal is caused by that entry alone.
    ASSERT_EQ(symlink("ok.txt", (src_ + "d/link").c_str()), 0);
    ExpectPackageFails("d/link");
    unlink((src_ + "d/link").c_str());

    MakeFile("d/back\\slash", "x");
    ExpectPackageFails("back\\slash");
    unlink((src_ + "d/back\\slash").c_str());

    // Left in place to show that a 255-byte name is accepted; the later refusals come from other
    // entries only.
    MakeFile("d/" + std::string(255, 'n'), "x");  // 255 bytes: fine
    ASSERT_EQ(mkfifo((src_ + "d/fifo").c_str(), 0600), 0);
    ExpectPackageFails("d/fifo");
    unlink((src_ + "d/fifo").c_str());

    // ok.txt already exists, so the names clash when case is ignored.
    MakeFile("d/Ok.txt", "clash");
    ExpectPackageFails("differ only in case");
    unlink((src_ + "d/Ok.txt").c_str());

    // Names Windows cannot create, or would merge with a neighbour: the
    // message names the path and the reason.
    const struct {
        const char* name;
        const char* reason;
    } windowsNames[] = {
        {"CON", "device name"}, {"lpt1.txt", "device name"}, {"a.", "final dot or space"},
        {"a ", "final dot or space"}, {"what?.txt", "cannot hold"}, {"tab\tname", "control characters"},
    };
    for (const auto& c : windowsNames) {
        MakeFile(std::string("d/") + c.name, "x");
        // The path is followed by "': " and then the reason, checked separately on the next line.
        ExpectPackageFails(std::string("d/") + c.name + "': ");
        ExpectPackageFails(c.reason);
        unlink((src_ + "d/" + c.name).c_str());
    }

    // Only 1252, 936 and 950 are accepted; 65001 is refused for package too.
    ExpectPackageFails("--codepage takes 1252, 936 or 950", {"--codepage", "12345"});
    ExpectPackageFails("--codepage takes", {"--codepage", "65001"});

    // The package may not be written into the tree it packs.
    Result r = Run({"package", src_, "-o", src_ + "self.pkg"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("self.pkg"), std::string::npos) << r.err;
    EXPECT_EQ(DirectoryNames(src_), std::vector<std::string>{"d"});
}

TEST_F(ZpackCli, DamagedPackagesAndUsage) {
    std::string pkg = out_.Path() + "p.pkg";
    MakeFile("a.txt", "abc");
    ASSERT_EQ(Run({"package", src_, "-o", pkg}).status, 0);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(pkg, bytes));
    std::string damaged = work_.Path() + "damaged.pkg";
    // Cut by one byte; this truncated file and a missing one must both make list and extract fail,
    // and list names the file.
    ASSERT_TRUE(WriteFileBytes(damaged, bytes.substr(0, bytes.size() - 1)));
    for (const std::string& file : {damaged, work_.Path() + "missing.pkg"}) {
        Result r = Run({"list", file});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        r = Run({"extract", file, work_.Path() + "x"});
        EXPECT_NE(r.status, 0);
    }
    // Usage errors: no -o, no file to list, no extraction directory.
    EXPECT_NE(Run({"package", src_}).status, 0);
    EXPECT_NE(Run({"list"}).status, 0);
    EXPECT_NE(Run({"extract", pkg}).status, 0);
    Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"package DIR -o FILE", "list FILE", "extract FILE DIR"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    // Every command explains itself, and names the code pages it takes.
    for (const char* command : {"package", "list", "extract", "check", "build"}) {
        SCOPED_TRACE(command);
        Result r = Run({command, "--help"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find(std::string("usage: zpack ") + command), 0u) << r.out;
        // check is the only command whose help need not list the code pages.
        if (std::string(command) != "check") EXPECT_NE(r.out.find("1252, 936 or 950"), std::string::npos) << r.out;
    }
    EXPECT_NE(Run({"list", "--help"}).out.find("offset in the package"), std::string::npos);
}

}  // namespace
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageBytes.h"
#include "package/PackageFormat.h"
#include "text/CodePage.h"

namespace {

TEST(PackageReader, ReadsTheWorkedExample) {
    std::string bytes = WorkedExample();
    ASSERT_EQ(bytes.size(), 76u);
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(ReadPackage(bytes, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, u"a.txt");
    EXPECT_EQ(entries[0].path, u"\\D\\a.txt");
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[0].offset, 0u);
    EXPECT_EQ(entries[0].flags, 0x00);
}

TEST(PackageReader, FreshEntryAndEmptyReader) {
    PackageEntry fresh;
    EXPECT_TRUE(fresh.name.empty() && fresh.path.empty());
    EXPECT_EQ(fresh.size, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.offset, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.flags, 0);

    std::string bytes = WorkedExample();
    std::vector<PackageEntry> entries(3);
    PackageReader reader;
    EXPECT_FALSE(reader.ReadListing(entries));
    EXPECT_TRUE(entries.empty());
    reader.Attach(nullptr, bytes.size());
    EXPECT_FALSE(reader.ReadListing(entries));
    reader.Attach(reinterpret_cast<const uint8_t*>(bytes.data()), 0);
    EXPECT_FALSE(reader.ReadListing(entries));
}

// Top-level files without a leading backslash, empty directories with a
// trailing one, each list in reading order (the record written last comes
// first), a directory's contents where its record is met, offsets made
// absolute with each list's base.
TEST(PackageReader, FlattensTheTreeInReadingOrder) {
    PackageBytes p;
    p.Bytes("12345");                             // 0: top.txt
    p.Bytes("xy");                                // 5: Sub\b.bin (Sub's span starts at 5)
    p.List(7, 0);                                 // 7: Sub\Empty (span 7..15)
    p.Record(0, 2, 0x00, "b.bin");                // Sub's list, base 5
    p.Record(2, 8, 0x80, "Empty");
    p.List(5, 2);
    uint32_t subEnd = p.Size();
    p.Record(5, subEnd - 5, 0x80, "Sub");         // top list, base 0
    p.Record(0, 5, 0x00, "top.txt");
    p.List(0, 2).Trailer();

    std::vector<PackageEntry> entries;
    ASSERT_TRUE(ReadPackage(p.Str(), entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, u"top.txt");
    EXPECT_EQ(entries[0].offset, 0u);
    EXPECT_EQ(entries[1].path, u"\\Sub\\Empty\\");
    EXPECT_EQ(entries[1].flags, 0x80);
    EXPECT_EQ(entries[1].offset, 7u);
    EXPECT_EQ(entries[1].size, 8u);
    EXPECT_EQ(entries[2].path, u"\\Sub\\b.bin");
    EXPECT_EQ(entries[2].offset, 5u);
    EXPECT_EQ(entries[2].size, 2u);
}

TEST(PackageReader, EmptyTopLevelListGivesEmptyListing) {
    std::vector<PackageEntry> entries(1);
    EXPECT_TRUE(ReadPackage(PackageBytes().List(0, 0).Trailer().Str(), entries));
    EXPECT_TRUE(entries.empty());
}

TEST(PackageReader, NameLengthLimitAndZeroByte) {
    std::string longest(259, 'n');
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(ReadPackage(PackageBytes().Record(0, 0, 0, longest).List(0, 1).Trailer().Str(), entries));
    EXPECT_EQ(entries[0].name.size(), 259u);
    EXPECT_FALSE(ReadPackage(PackageBytes().Record(0, 0, 0, longest + "n").List(0, 1).Trailer().Str(), entries));

    // A zero byte ends the name.
    ASSERT_TRUE(ReadPackage(PackageBytes().Record(0, 0, 0, std::string("ab\0cd", 5)).List(0, 1).Trailer().Str(),
                            entries));
    EXPECT_EQ(entries[0].name, u"ab");
}

TEST(PackageReader, NamesComeFromTheAnsiCodePage) {
    uint32_t saved = AnsiCodePage();
    if (!SetAnsiCodePage(1252) && saved != 1252) GTEST_SKIP() << "ANSI code page is " << saved;
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(ReadPackage(PackageBytes().Record(0, 0, 0, "caf\xE9").List(0, 1).Trailer().Str(), entries));
    EXPECT_EQ(entries[0].name, u"caf\u00e9");
    SetAnsiCodePage(saved);
}

struct Malformed {
    const char* what;
    std::string bytes;
};

std::vector<Malformed> MalformedPackages() {
    std::vector<Malformed> cases;
    auto top = [](uint32_t offset, uint32_t size, uint8_t flags, const std::string& name) {
        return PackageBytes().Bytes("data").Record(offset, size, flags, name).List(0, 1).Trailer().Str();
    };
    cases.push_back({"three bytes", "abc"});
    cases.push_back({"trailer only length", PackageBytes().U32(21).Str()});
    cases.push_back({"trailer length 260", PackageBytes().List(0, 0).Bytes(std::string(260, 'x')).U32(260).Str()});
    cases.push_back({"trailer case", PackageBytes().List(0, 0).Bytes("This is a File list .").U32(21).Str()});
    cases.push_back({"trailer without zero list", PackageBytes().U32(0).Trailer().Str()});
    cases.push_back({"count promises more", PackageBytes().Record(0, 0, 0, "a").List(0, 2).Trailer().Str()});
    cases.push_back({"huge count", PackageBytes().List(0, 0xFFFFFFFFu).Trailer().Str()});
    cases.push_back({"name longer than bytes", PackageBytes().U32(0).U32(0).Bytes(std::string(1, '\0')).U32(10).List(0, 1).Trailer().Str()});
    cases.push_back({"record without fixed fields", PackageBytes().Bytes(std::string(3, '\0')).Bytes("a").U32(1).List(0, 1).Trailer().Str()});
    cases.push_back({"empty name", top(0, 1, 0, "")});
    cases.push_back({"dot", top(0, 1, 0, ".")});
    cases.push_back({"dot dot", top(0, 1, 0, "..")});
    cases.push_back({"dot dot before zero", top(0, 1, 0, std::string("..\0x", 4))});
    cases.push_back({"backslash", top(0, 1, 0, "..\\evil")});
    cases.push_back({"slash", top(0, 1, 0, "a/b")});
    cases.push_back({"colon", top(0, 1, 0, "C:x")});
    // Names Windows cannot create, or would merge with another: a package
    // from an older packer may hold them.
    for (const char* name : {"CON", "con.txt", "Lpt9.log", "NUL.tar.gz", "a.", "a ", "what?.txt", "a<b", "a|b",
                             "a\"b", "tab\tname"})
        cases.push_back({name, top(0, 1, 0, name)});
    cases.push_back({"unknown flags", top(0, 1, 0x01, "a")});
    cases.push_back({"directory bit with other bits", top(0, 1, 0x81, "a")});
    cases.push_back({"file past the end", top(0, 0x1000, 0, "a")});
    cases.push_back({"file offset past the end", top(0xFFFF, 0, 0, "a")});
    cases.push_back({"base wraps around",
                     PackageBytes().Bytes("data").Record(0x20, 1, 0, "a").List(0xFFFFFFF0u, 1).Trailer().Str()});
    cases.push_back({"directory past the end", top(0, 0x1000, 0x80, "D")});
    return cases;
}

TEST(PackageReader, RefusesMalformedPackages) {
    for (const Malformed& c : MalformedPackages()) {
        std::vector<PackageEntry> entries(1);
        EXPECT_FALSE(ReadPackage(c.bytes, entries)) << c.what;
        EXPECT_TRUE(entries.empty()) << c.what;
    }
}

// Windows keeps one of two names that differ only in case: a package
// holding both in one directory would lose a file on extraction. The same
// name in two directories is no clash.
TEST(PackageReader, RefusesNamesThatDifferOnlyInCase) {
    auto twoFiles = [](const std::string& first, const std::string& second) {
        return PackageBytes().Bytes("ab").Record(0, 1, 0, first).Record(1, 1, 0, second).List(0, 2).Trailer().Str();
    };
    // A file and an empty directory of the same name but for case.
    auto fileAndDirectory = [](const std::string& file, const std::string& dir) {
        PackageBytes p;
        p.Bytes("a").List(1, 0);
        return p.Record(1, 8, 0x80, dir).Record(0, 1, 0, file).List(0, 2).Trailer().Str();
    };
    // Two files inside a directory D, or one file in D and one in E.
    auto nested = [](const std::string& first, const std::string& second, bool sameDirectory) {
        PackageBytes p;
        p.Bytes("ab");
        if (sameDirectory) {
            p.Record(0, 1, 0, first).Record(1, 1, 0, second).List(0, 2);
            const uint32_t end = p.Size();
            return p.Record(0, end, 0x80, "D").List(0, 1).Trailer().Str();
        }
        p.Record(0, 1, 0, first).List(0, 1);
        const uint32_t firstEnd = p.Size();
        p.Record(1, 1, 0, second).List(0, 1);
        const uint32_t secondEnd = p.Size();
        return p.Record(firstEnd, secondEnd - firstEnd, 0x80, "E").Record(0, firstEnd, 0x80, "D").List(0, 2)
            .Trailer().Str();
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"two distinct names", twoFiles("a.txt", "b.txt"), true},
        {"names differing in case", twoFiles("Readme.txt", "README.TXT"), false},
        {"a file and a directory", fileAndDirectory("data", "Data"), false},
        {"inside a directory", nested("x.dll", "X.dll", true), false},
        {"in two directories", nested("x.dll", "X.dll", false), true},
    };
    for (const Case& c : cases) {
        std::vector<PackageEntry> entries;
        EXPECT_EQ(c.accepted, ReadPackage(c.bytes, entries)) << c.what;
        EXPECT_EQ(c.accepted, !entries.empty()) << c.what;
    }
}

// A directory whose span is the top-level span itself would read the
// top-level list again, and again.
TEST(PackageReader, RefusesADirectoryThatNestsIntoItself) {
    // "Loop" claims the whole top-level span, its list included.
    PackageBytes p;
    p.List(0, 0);                         // 0..8: a real empty directory
    uint32_t loopRecord = p.Size();
    p.Record(0, 8, 0x80, "Loop");         // size patched below
    p.Record(0, 8, 0x80, "E");
    p.List(0, 2);
    uint32_t topEnd = p.Size();
    std::string bytes = p.Trailer().Str();
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(ReadPackage(bytes, entries));
    for (int i = 0; i < 4; ++i) bytes[loopRecord + 4 + i] = static_cast<char>((topEnd >> (8 * i)) & 0xFF);
    EXPECT_FALSE(ReadPackage(bytes, entries));

    // A child that claims its parent's own span.
    PackageBytes q;
    q.Record(0, 0, 0x80, "Self");         // size patched below
    q.List(0, 1);
    uint32_t spanEnd = q.Size();
    bytes = q.Record(0, spanEnd, 0x80, "D").List(0, 1).Trailer().Str();
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((spanEnd >> (8 * i)) & 0xFF);
    EXPECT_FALSE(ReadPackage(bytes, entries));
}

// Nested directories, each holding the next: depth `levels`.
std::string NestedDirectories(unsigned levels) {
    PackageBytes p;
    p.List(0, 0);
    for (unsigned i = 1; i < levels; ++i) {
        uint32_t span = p.Size();
        p.Record(0, span, 0x80, "d").List(0, 1);
    }
    uint32_t span = p.Size();
    return p.Record(0, span, 0x80, "d").List(0, 1).Trailer().Str();
}

TEST(PackageReader, BoundsTheNestingDepth) {
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(ReadPackage(NestedDirectories(PACKAGE_MAX_DEPTH), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path.size(), 2u * PACKAGE_MAX_DEPTH + 1);
    EXPECT_FALSE(ReadPackage(NestedDirectories(PACKAGE_MAX_DEPTH + 1), entries));
    // Far deeper than any stack could take if the reader recursed blindly.
    EXPECT_FALSE(ReadPackage(NestedDirectories(200000), entries));
}

// Directories that share one span make a small package list an exponential
// number of entries; the reader refuses to read a list twice.
TEST(PackageReader, RefusesSharedDirectorySpans) {
    PackageBytes p;
    p.List(0, 0);
    for (int i = 0; i < 40; ++i) {
        uint32_t span = p.Size();
        p.Record(0, span, 0x80, "a").Record(0, span, 0x80, "b").List(0, 2);
    }
    uint32_t span = p.Size();
    std::string bytes = p.Record(0, span, 0x80, "top").List(0, 1).Trailer().Str();
    std::vector<PackageEntry> entries;
    EXPECT_FALSE(ReadPackage(bytes, entries));
}

TEST(PackageReader, EveryTruncationOfAValidPackageFails) {
    std::string bytes = WorkedExample();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<PackageEntry> entries;
        EXPECT_FALSE(ReadPackage(bytes.substr(0, cut), entries)) << "first " << cut << " bytes";
    }
}

}  // namespace

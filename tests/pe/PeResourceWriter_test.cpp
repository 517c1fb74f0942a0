// The installer writer on real stubs (cross-compiled by the native build
// into test-stubs/): a 32-bit stub whose resource section is followed by
// relocations, one whose resource section is the last, and an unstripped
// 64-bit one with debug sections and a symbol table after its sections.
// Native only: the packer runs on the build machine; Windows itself
// checks the result in the end-to-end test of `zpack build`.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "package/PackageResource.h"
#include "pe/InstallerPackage.h"
#include "pe/PeImage.h"
#include "pe/PeResourceTree.h"
#include "pe/PeResourceWriter.h"

namespace {

class MemoryOutput : public PeOutput {
public:
    bool Append(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    bool WriteAt(uint64_t offset, const void* data, size_t size) override {
        if (offset + size > bytes.size()) return false;
        std::memcpy(&bytes[offset], data, size);
        return true;
    }
    bool ReadAt(uint64_t offset, void* data, size_t size) override {
        if (offset + size > bytes.size()) return false;
        std::memcpy(data, bytes.data() + offset, size);
        return true;
    }
    std::string bytes;
};

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Stub(const std::string& name) {
    std::string bytes;
    std::string path = std::string(ZS_BINARY_DIR) + "/test-stubs/" + name;
    EXPECT_TRUE(ReadFileBytes(path, bytes)) << "build the zs_test_stubs target first: " << path;
    return bytes;
}

std::string Payload(size_t size, unsigned seed) {
    std::string p(size, '\0');
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    return p;
}

// Builds an installer; the payload goes in pieces of odd sizes, as a
// streaming writer hands it over.
struct Built {
    ResultCode begin = ERR_FAILED, finish = ERR_FAILED;
    PeBuildProblem problem = PeBuildProblem::None;
    bool replaced = false, droppedSignature = false;
    std::string bytes;
};

Built Build(const std::string& stub, const std::string& payload) {
    MemoryOutput out;
    PeResourceWriter writer(out);
    Built b;
    b.begin = writer.Begin(U(stub), stub.size());
    if (b.begin == RESULT_OK) {
        for (size_t at = 0; at < payload.size();) {
            size_t n = std::min<size_t>(payload.size() - at, 1 + (at % 7919));
            EXPECT_TRUE(writer.Payload().Write(payload.data() + at, n));
            at += n;
        }
        b.finish = writer.Finish();
    }
    b.problem = writer.Problem();
    b.replaced = writer.ReplacedSection();
    b.droppedSignature = writer.DroppedSignature();
    b.bytes = out.bytes;
    return b;
}

// Every leaf of a tree by its path of ids or names, with its bytes.
void CollectLeaves(const PeResourceDirectory& dir, const std::string& data, const std::string& prefix,
                   std::map<std::string, std::string>& leaves) {
    for (const PeResourceEntry& e : dir.entries) {
        std::string key = prefix + "/" + (e.named ? U8(e.name) : std::to_string(e.id));
        if (e.isDirectory)
            CollectLeaves(e.directory, data, key, leaves);
        else
            leaves[key] = data.substr(static_cast<size_t>(e.dataOffset), e.dataSize);
    }
}

std::map<std::string, std::string> Leaves(const std::string& image) {
    PeImage pe;
    EXPECT_EQ(ParsePeImage(U(image), image.size(), pe), RESULT_OK);
    PeResourceDirectory root;
    EXPECT_EQ(ReadPeResources(U(image), image.size(), pe, root), RESULT_OK);
    std::map<std::string, std::string> leaves;
    CollectLeaves(root, image, "", leaves);
    return leaves;
}

// The image checksum, computed here independently of the writer.
uint32_t Checksum(std::string image, uint32_t checksumOffset) {
    size_t size = image.size();
    std::memset(&image[checksumOffset], 0, 4);
    if (image.size() % 2) image.push_back('\0');
    uint32_t sum = 0;
    for (size_t i = 0; i < image.size(); i += 2) {
        sum += static_cast<uint8_t>(image[i]) | (static_cast<uint8_t>(image[i + 1]) << 8);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<uint32_t>(size);
}

uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

struct StubCase {
    const char* name;
    bool is64;
    bool replaces;  // the resource section is the image's last
};

class PeResourceWriterStubs : public ::testing::TestWithParam<StubCase> {};

TEST_P(PeResourceWriterStubs, AddsThePackageAndKeepsEverythingElse) {
    const StubCase& c = GetParam();
    std::string stub = Stub(c.name);
    ASSERT_FALSE(stub.empty());
    std::string payload = Payload(300001, 7);
    Built b = Build(stub, payload);
    ASSERT_EQ(b.begin, RESULT_OK);
    ASSERT_EQ(b.finish, RESULT_OK);
    EXPECT_EQ(b.replaced, c.replaces);
    EXPECT_FALSE(b.droppedSignature);
    const std::string& out = b.bytes;

    PeImage before, after;
    ASSERT_EQ(ParsePeImage(U(stub), stub.size(), before), RESULT_OK);
    ASSERT_EQ(ParsePeImage(U(out), out.size(), after), RESULT_OK);
    EXPECT_EQ(after.is64, c.is64);
    ASSERT_EQ(after.sections.size(), before.sections.size() + (c.replaces ? 0 : 1));

    // The stub's resources, byte for byte, plus the package in language 0.
    std::map<std::string, std::string> expected = Leaves(stub);
    ASSERT_GE(expected.size(), 6u);
    EXPECT_EQ(expected.count("/10/STUBNOTE/1033"), 1u);
    expected["/256/170/0"] = payload;
    EXPECT_EQ(Leaves(out), expected);
    uint64_t offset = 0;
    uint32_t length = 0;
    ASSERT_EQ(LocateInstallerPackage(U(out), out.size(), offset, length), RESULT_OK);
    EXPECT_EQ(out.substr(static_cast<size_t>(offset), length), payload);

    // The new section: last, adjacent, aligned, holding the resource tree,
    // and the file ends with it.
    const PeSection& s = after.sections.back();
    EXPECT_EQ(std::string(s.name, 8), std::string(".rsrc\0\0\0", 8));
    EXPECT_EQ(s.characteristics, 0x40000040u);
    EXPECT_EQ(after.Directory(PE_DIRECTORY_RESOURCE).address, s.virtualAddress);
    EXPECT_EQ(after.Directory(PE_DIRECTORY_RESOURCE).size, s.virtualSize);
    EXPECT_EQ(s.virtualAddress % after.sectionAlignment, 0u);
    EXPECT_EQ(s.rawOffset % after.fileAlignment, 0u);
    EXPECT_EQ(s.rawSize, AlignUp(s.virtualSize, after.fileAlignment));
    // The new section's data directly follows the stub's sections' data;
    // what followed them (the symbol table of an unstripped stub) comes
    // after it, unchanged, and the header points to where it went.
    uint64_t rawEnd = before.sizeOfHeaders;
    for (const PeSection& o : before.sections)
        if (o.rawSize != 0 && (!c.replaces || &o != &before.sections.back()))
            rawEnd = std::max<uint64_t>(rawEnd, static_cast<uint64_t>(o.rawOffset) + o.rawSize);
    uint64_t tailStart = c.replaces ? static_cast<uint64_t>(before.sections.back().rawOffset) + before.sections.back().rawSize
                                    : rawEnd;
    EXPECT_EQ(s.rawOffset, c.replaces ? before.sections.back().rawOffset : AlignUp(rawEnd, after.fileAlignment));
    std::string tail = stub.substr(static_cast<size_t>(tailStart));
    size_t sectionEnd = static_cast<size_t>(s.rawOffset) + s.rawSize;
    EXPECT_EQ(out.size(), sectionEnd + tail.size());
    EXPECT_TRUE(out.compare(sectionEnd, std::string::npos, tail) == 0) << "the bytes after the sections changed";
    uint32_t symbolsBefore = PeRead32(U(stub) + before.fileHeaderOffset + 8);
    uint32_t symbolsAfter = PeRead32(U(out) + after.fileHeaderOffset + 8);
    if (c.is64) {
        ASSERT_NE(symbolsBefore, 0u) << "the 64-bit stub is unstripped";
        ASSERT_GT(tail.size(), 0u);
    }
    EXPECT_EQ(symbolsAfter, symbolsBefore == 0 ? 0 : symbolsBefore - tailStart + sectionEnd);
    EXPECT_EQ(after.sizeOfImage, AlignUp(static_cast<uint64_t>(s.virtualAddress) + s.virtualSize,
                                         after.sectionAlignment));
    const PeSection& previous = after.sections[after.sections.size() - 2];
    EXPECT_EQ(s.virtualAddress,
              AlignUp(static_cast<uint64_t>(previous.virtualAddress) + previous.virtualSize, after.sectionAlignment));
    EXPECT_EQ(PeRead32(U(out) + after.checksumOffset), Checksum(out, after.checksumOffset));

    // Everything of the stub before the new section is unchanged but for
    // the header fields the new section needs; the stub's old resource
    // section, when it stays, is renamed so that the new one is found by
    // its name.
    size_t headerEnd = before.sizeOfHeaders;
    size_t kept = std::min<size_t>(stub.size(), s.rawOffset);
    EXPECT_EQ(out.compare(headerEnd, kept - headerEnd, stub, headerEnd, kept - headerEnd), 0)
        << "section bytes changed";
    EXPECT_EQ(out.substr(kept, s.rawOffset - kept), std::string(s.rawOffset - kept, '\0'));
    for (size_t i = 0; i + 1 < after.sections.size() || (!c.replaces && i < before.sections.size()); ++i) {
        const PeSection& a = after.sections[i];
        const PeSection& o = before.sections[i];
        bool renamed = std::string(o.name, 5) == ".rsrc";
        EXPECT_EQ(std::string(a.name, 8), renamed ? std::string(".oldrsrc") : std::string(o.name, 8));
        EXPECT_EQ(std::tie(a.virtualAddress, a.virtualSize, a.rawOffset, a.rawSize, a.characteristics),
                  std::tie(o.virtualAddress, o.virtualSize, o.rawOffset, o.rawSize, o.characteristics));
    }
    size_t untouched = before.fileHeaderOffset + 2;  // DOS header and program, "PE", machine
    EXPECT_EQ(out.compare(0, untouched, stub, 0, untouched), 0) << "DOS header changed";
}

TEST_P(PeResourceWriterStubs, AnInstallerUsedAsTheStubGetsTheNewPackageOnly) {
    std::string stub = Stub(GetParam().name);
    ASSERT_FALSE(stub.empty());
    Built first = Build(stub, Payload(5000, 1));
    ASSERT_EQ(first.finish, RESULT_OK);
    Built again = Build(first.bytes, Payload(777, 2));
    ASSERT_EQ(again.finish, RESULT_OK);
    EXPECT_TRUE(again.replaced);
    Built direct = Build(stub, Payload(777, 2));
    EXPECT_TRUE(again.bytes == direct.bytes) << "rebuilding an installer differs from building from its stub";
}

TEST_P(PeResourceWriterStubs, DropsASignatureAtTheEnd) {
    std::string stub = Stub(GetParam().name);
    ASSERT_FALSE(stub.empty());
    PeImage pe;
    ASSERT_EQ(ParsePeImage(U(stub), stub.size(), pe), RESULT_OK);
    ASSERT_GT(pe.dataDirectoryCount, PE_DIRECTORY_SECURITY);
    // A certificate table as a signing tool appends it: 8-byte aligned,
    // after everything else, its offset in the certificate directory.
    std::string signedStub = stub;
    signedStub.resize(AlignUp(stub.size(), 8), '\0');
    uint32_t at = static_cast<uint32_t>(signedStub.size());
    signedStub += std::string(1000, '\x5A');
    PeWrite32(reinterpret_cast<uint8_t*>(&signedStub[pe.DirectoryOffset(PE_DIRECTORY_SECURITY)]), at);
    PeWrite32(reinterpret_cast<uint8_t*>(&signedStub[pe.DirectoryOffset(PE_DIRECTORY_SECURITY) + 4]), 1000);

    Built fromSigned = Build(signedStub, Payload(4096, 3));
    ASSERT_EQ(fromSigned.finish, RESULT_OK);
    EXPECT_TRUE(fromSigned.droppedSignature);
    PeImage after;
    ASSERT_EQ(ParsePeImage(U(fromSigned.bytes), fromSigned.bytes.size(), after), RESULT_OK);
    EXPECT_EQ(after.Directory(PE_DIRECTORY_SECURITY).address, 0u);
    EXPECT_EQ(after.Directory(PE_DIRECTORY_SECURITY).size, 0u);
    EXPECT_EQ(fromSigned.bytes.find(std::string(1000, '\x5A')), std::string::npos);
    EXPECT_TRUE(fromSigned.bytes == Build(stub, Payload(4096, 3)).bytes);
}

INSTANTIATE_TEST_SUITE_P(Stubs, PeResourceWriterStubs,
                         ::testing::Values(StubCase{"stub32.exe", false, false},
                                           StubCase{"stub32-last.exe", false, true},
                                           StubCase{"stub64.exe", true, false}),
                         [](const ::testing::TestParamInfo<StubCase>& info) {
                             std::string n = info.param.name;
                             n = n.substr(0, n.find('.'));
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

TEST(PeResourceWriter, AStubWithoutResourcesGetsThePackageAlone) {
    std::string stub = Stub("stub32-last.exe");
    ASSERT_FALSE(stub.empty());
    PeImage pe;
    ASSERT_EQ(ParsePeImage(U(stub), stub.size(), pe), RESULT_OK);
    std::memset(&stub[pe.DirectoryOffset(PE_DIRECTORY_RESOURCE)], 0, 8);
    Built b = Build(stub, "abc");
    ASSERT_EQ(b.finish, RESULT_OK);
    EXPECT_FALSE(b.replaced);
    EXPECT_EQ(Leaves(b.bytes), (std::map<std::string, std::string>{{"/256/170/0", "abc"}}));
}

// Stubs the writer must refuse, before it writes anything.
TEST(PeResourceWriter, RefusesStubsItCannotExtend) {
    std::string good = Stub("stub32.exe");
    ASSERT_FALSE(good.empty());
    PeImage pe;
    ASSERT_EQ(ParsePeImage(U(good), good.size(), pe), RESULT_OK);
    uint32_t rsrc = pe.Directory(PE_DIRECTORY_RESOURCE).address;
    auto put32 = [](std::string& s, size_t at, uint32_t v) { PeWrite32(reinterpret_cast<uint8_t*>(&s[at]), v); };
    uint64_t rootAt = 0;
    ASSERT_TRUE(PeRvaToFileOffset(pe, rsrc, 16, good.size(), rootAt));

    struct Case {
        const char* what;
        std::string stub;
        PeBuildProblem problem;
    };
    std::vector<Case> cases;
    cases.push_back({"text", "MZ this is not an executable", PeBuildProblem::NotAnImage});
    cases.push_back({"truncated headers", good.substr(0, pe.sectionTableOffset + 20), PeBuildProblem::NotAnImage});
    std::string s = good;
    s[pe.fileHeaderOffset - 4] = 'X';  // "PE\0\0" broken
    cases.push_back({"no PE signature", s, PeBuildProblem::NotAnImage});
    s = good;
    s.resize(pe.sections.back().rawOffset + 16);  // a section runs past the end
    cases.push_back({"cut short", s, PeBuildProblem::NotAnImage});
    s = good;
    put32(s, pe.DirectoryOffset(PE_DIRECTORY_RESOURCE), 0x7FFF0000);
    cases.push_back({"resources outside the sections", s, PeBuildProblem::DamagedResources});
    s = good;
    // The first type's directory points back at the root: a loop.
    put32(s, rootAt + 16 + 4, 0x80000000u);
    cases.push_back({"looping resource tree", s, PeBuildProblem::DamagedResources});
    s = good;
    s[pe.sectionTableOffset + PE_SECTION_HEADER_SIZE * pe.sections.size() + 3] = 1;
    cases.push_back({"no free section header slot", s, PeBuildProblem::NoRoom});

    for (const Case& c : cases) {
        Built b = Build(c.stub, "abc");
        EXPECT_NE(b.begin, RESULT_OK) << c.what;
        EXPECT_EQ(b.problem, c.problem) << c.what;
        EXPECT_TRUE(b.bytes.empty()) << c.what;
    }
}

TEST(PeResourceWriter, APackageBeyondFourGiBIsRefused) {
    std::string stub = Stub("stub32.exe");
    ASSERT_FALSE(stub.empty());
    MemoryOutput out;
    PeResourceWriter writer(out);
    ASSERT_EQ(writer.Begin(U(stub), stub.size()), RESULT_OK);
    char byte = 0;
    ASSERT_TRUE(writer.Payload().Write(&byte, 1));
    // Refused on the size alone, before any byte is read.
    EXPECT_FALSE(writer.Payload().Write(&byte, 0xFFFFF000u));
    EXPECT_EQ(writer.Problem(), PeBuildProblem::TooLarge);
    EXPECT_FALSE(writer.Payload().Write(&byte, 1));
    EXPECT_NE(writer.Finish(), RESULT_OK);
}

TEST(PeChecksum, FoldsCarriesAndAddsTheLength) {
    struct Case {
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"", 0},
        {std::string("\x01", 1), 1 + 1},                              // an odd last byte counts as a low byte
        {std::string("\xFF\xFF\x01\x00", 4), 1 + 4},                  // 0xFFFF + 1 folds to 1
        {std::string("\x34\x12\x00\x00\x00\x00", 6), 0x1234 + 6},     // the zeroed field adds nothing
    };
    for (const Case& c : cases) {
        MemoryOutput out;
        out.bytes = c.bytes;
        uint32_t sum = 0xDEAD;
        ASSERT_TRUE(ComputePeChecksum(out, out.bytes.size(), sum));
        EXPECT_EQ(sum, c.expected) << c.bytes.size();
    }
}

}  // namespace
#endif

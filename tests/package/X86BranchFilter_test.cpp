// The x86 branch filter: what it changes, and that decoding gives back
// exactly what was encoded, whatever the bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "package/X86BranchFilter.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) { return std::vector<uint8_t>(list.begin(), list.end()); }

TEST(X86BranchFilter, DisplacementsBecomeTargets) {
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        uint32_t position;
        std::vector<uint8_t> out;
    } cases[] = {
        // A call at 0x100 to 0x40: -0xC5 from the next instruction at 0x105.
        {"call back", Bytes({0xE8, 0x3B, 0xFF, 0xFF, 0xFF}), 0x100, Bytes({0xE8, 0x40, 0x00, 0x00, 0x00})},
        {"jump ahead", Bytes({0xE9, 0x10, 0x00, 0x00, 0x00}), 0x20, Bytes({0xE9, 0x35, 0x00, 0x00, 0x00})},
        {"lea rcx, [rip+d]", Bytes({0x48, 0x8D, 0x0D, 0x00, 0x01, 0x00, 0x00}), 0,
         Bytes({0x48, 0x8D, 0x0D, 0x07, 0x01, 0x00, 0x00})},
        {"mov r9, [rip+d]", Bytes({0x4C, 0x8B, 0x0D, 0x00, 0x01, 0x00, 0x00}), 0,
         Bytes({0x4C, 0x8B, 0x0D, 0x07, 0x01, 0x00, 0x00})},
        // Targets stay within 25 bits, sign-extended.
        {"wraps in 25 bits", Bytes({0xE8, 0xFB, 0xFF, 0xFF, 0x00}), 0, Bytes({0xE8, 0x00, 0x00, 0x00, 0xFF})},
        {"displacement beyond 16 MiB", Bytes({0xE8, 0x00, 0x00, 0x00, 0x01}), 0, Bytes({0xE8, 0x00, 0x00, 0x00, 0x01})},
        {"operand cut off at the end", Bytes({0x90, 0xE8, 0x00, 0x00, 0x00}), 0, Bytes({0x90, 0xE8, 0x00, 0x00, 0x00})},
        {"lea with a base register", Bytes({0x48, 0x8D, 0x0C, 0x00, 0x01, 0x00, 0x00}), 0,
         Bytes({0x48, 0x8D, 0x0C, 0x00, 0x01, 0x00, 0x00})},
        // An E8 left as it is, then one two bytes later that would have
        // changed the byte that decided the first: left too.
        {"after one left as it is", Bytes({0xE8, 0x11, 0xE8, 0x00, 0x22, 0x00, 0x00}), 0,
         Bytes({0xE8, 0x11, 0xE8, 0x00, 0x22, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.in;
        EncodeX86Branches(bytes.data(), bytes.size(), c.position);
        EXPECT_EQ(bytes, c.out) << c.what;
        DecodeX86Branches(bytes.data(), bytes.size(), c.position);
        EXPECT_EQ(bytes, c.in) << c.what;
    }
    // Two calls of one function from different places become the same bytes.
    std::vector<uint8_t> twice = Bytes({0xE8, 0xFB, 0x0F, 0x00, 0x00, 0x90, 0xE8, 0xF5, 0x0F, 0x00, 0x00});
    EncodeX86Branches(twice.data(), twice.size(), 0);
    EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 5, twice.begin() + 6));
}

// Bytes thick with opcodes and operands at the edge of the test: decoding
// must meet exactly the operands encoding changed.
TEST(X86BranchFilter, DecodingRestoresAnyBytes) {
    const uint8_t alphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0x48, 0x4C, 0x8D, 0x8B, 0x89, 0x05, 0x0D, 0x3D, 0x01, 0xFE};
    int changed = 0;
    for (unsigned seed = 0; seed < 200; ++seed) {
        std::mt19937 random(seed);
        const size_t size = random() % 300;
        const uint32_t position = seed % 3 == 0 ? 0xFFFFFF00u + seed : random();
        std::vector<uint8_t> original(size);
        for (uint8_t& b : original)
            b = seed % 2 ? alphabet[random() % sizeof alphabet] : static_cast<uint8_t>(random());
        std::vector<uint8_t> bytes = original;
        EncodeX86Branches(bytes.data(), bytes.size(), position);
        changed += bytes != original;
        DecodeX86Branches(bytes.data(), bytes.size(), position);
        ASSERT_EQ(bytes, original) << "seed " << seed << ", " << size << " bytes at " << position;
    }
    EXPECT_GT(changed, 50) << "the filter converted next to nothing";
}

}  // namespace

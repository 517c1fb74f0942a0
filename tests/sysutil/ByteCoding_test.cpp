// The shared encoding of the journal, the saved key trees and the install
// record. Their own tests read back what they wrote, which a change made to
// writer and reader alike would pass; these bytes are what journals left by
// an earlier run and records kept in the registry hold, so they are pinned.
#include <gtest/gtest.h>

#include <vector>

#include "sysutil/ByteCoding.h"

namespace {

TEST(ByteCoding, WritesLittleEndianCountedItems) {
    std::vector<uint8_t> out;
    PutLe32(out, 0x11223344u);
    PutLe64(out, 0x0102030405060708ull);
    PutCountedText(out, u"A\u20AC");
    const uint8_t data[] = {0xDE, 0xAD};
    PutCountedBytes(out, data, sizeof data);
    PutCountedBytes(out, nullptr, 0);
    const std::vector<uint8_t> expected = {
        0x44, 0x33, 0x22, 0x11,                          // 32 bits
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // 64 bits
        2,    0,    0,    0,    0x41, 0x00, 0xAC, 0x20,  // two UTF-16 units
        2,    0,    0,    0,    0xDE, 0xAD,              // two bytes
        0,    0,    0,    0,                             // none
    };
    EXPECT_EQ(expected, out);

    ByteReader reader(out.data(), out.size());
    EXPECT_EQ(0x11223344u, reader.Get32());
    EXPECT_EQ(0x0102030405060708ull, reader.Get64());
    EXPECT_EQ(u"A\u20AC", reader.GetText());
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(reader.GetBytes(bytes));
    EXPECT_EQ(std::vector<uint8_t>(data, data + 2), bytes);
    EXPECT_TRUE(reader.GetBytes(bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(reader.Ok());
    EXPECT_TRUE(reader.AtEnd());
}

// A count is refused when the bytes left cannot hold that many items, and
// the reader stays failed: every later read answers nothing.
TEST(ByteCoding, RefusesCountsBeyondTheBytesLeft) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t unit;
    };
    const Case cases[] = {
        {"units of a text", {3, 0, 0, 0, 'a', 0, 'b', 0, 'c'}, 2},
        {"items of 8 bytes", {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 8},
        {"the largest count", {0xFF, 0xFF, 0xFF, 0xFF, 0}, 1},
        {"a count cut short", {1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(0u, reader.GetCount(c.unit)) << c.what;
        EXPECT_FALSE(reader.Ok()) << c.what;
        EXPECT_EQ(nullptr, reader.Take(0)) << c.what;
        EXPECT_EQ(0u, reader.Get32()) << c.what;
    }
    const std::vector<uint8_t> text = {2, 0, 0, 0, 'a', 0, 'b'};
    ByteReader cut(text.data(), text.size());
    EXPECT_EQ(u"", cut.GetText());
    EXPECT_FALSE(cut.Ok());

    const std::vector<uint8_t> block = {4, 0, 0, 0, 1, 2, 3};
    ByteReader reader(block.data(), block.size());
    std::vector<uint8_t> kept = {9};
    EXPECT_FALSE(reader.GetBytes(kept));
    EXPECT_EQ(std::vector<uint8_t>{9}, kept);
}

}  // namespace

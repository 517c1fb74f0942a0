#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TestSupport.h"
#include "sysutil/RegistryTreeImage.h"

namespace {

RegistryValueImage Value(const std::u16string& name, uint32_t type, std::vector<uint8_t> data) {
    RegistryValueImage value;
    value.name = name;
    value.type = type;
    value.data = std::move(data);
    return value;
}

RegistryKeyImage Key(const std::u16string& name) {
    RegistryKeyImage key;
    key.name = name;
    return key;
}

void ExpectSame(const RegistryKeyImage& a, const RegistryKeyImage& b) {
    ASSERT_EQ(a.values.size(), b.values.size());
    for (size_t i = 0; i < a.values.size(); ++i) {
        EXPECT_EQ(a.values[i].name, b.values[i].name);
        EXPECT_EQ(a.values[i].type, b.values[i].type);
        EXPECT_EQ(a.values[i].data, b.values[i].data);
    }
    ASSERT_EQ(a.subKeys.size(), b.subKeys.size());
    for (size_t i = 0; i < a.subKeys.size(); ++i) {
        EXPECT_EQ(a.subKeys[i].name, b.subKeys[i].name);
        ExpectSame(a.subKeys[i], b.subKeys[i]);
    }
}

// A tree with what real keys hold: the default value (empty name), an
// empty value, a value with no bytes, names beyond ASCII, nested keys with
// and without values.
RegistryKeyImage SampleTree() {
    RegistryKeyImage top;
    top.values.push_back(Value(u"", 1, {'d', 0, 0, 0}));
    top.values.push_back(Value(u"Size", 4, {1, 2, 3, 4}));
    top.values.push_back(Value(u"Nothing", 3, {}));
    top.values.push_back(Value(u"Gr\u00fc\u00dfe \"\\", 0xFFFF, std::vector<uint8_t>(70000, 0xAB)));
    RegistryKeyImage a = Key(u"A");
    RegistryKeyImage a1 = Key(u"A1");
    a1.values.push_back(Value(u"deep", 2, {'%', 0, 0, 0}));
    a1.subKeys.push_back(Key(u"empty leaf"));
    a.subKeys.push_back(a1);
    top.subKeys.push_back(a);
    top.subKeys.push_back(Key(u"B"));
    return top;
}

TEST(RegistryTreeImage, RoundTripsNestedTreesAndEmptyOnes) {
    for (const RegistryKeyImage& tree : {SampleTree(), RegistryKeyImage()}) {
        std::vector<uint8_t> bytes;
        EncodeRegistryTree(tree, bytes);
        RegistryKeyImage back = Key(u"kept");
        ASSERT_TRUE(DecodeRegistryTree(bytes.data(), bytes.size(), back));
        ExpectSame(tree, back);
        // The top key's name belongs to the caller.
        EXPECT_EQ(back.name, u"kept");
    }
    // An empty key is 8 bytes (two zero counts); no bytes at all are no image.
    std::vector<uint8_t> empty;
    EncodeRegistryTree(RegistryKeyImage(), empty);
    EXPECT_EQ(empty, std::vector<uint8_t>(8, 0));
    RegistryKeyImage none;
    EXPECT_FALSE(DecodeRegistryTree(nullptr, 0, none));
}

// Every cut of a real image is refused, as are bytes left over and counts
// that promise more than there is; the tree passed in is left alone.
TEST(RegistryTreeImage, DamagedBytesAreRefused) {
    std::vector<uint8_t> bytes;
    EncodeRegistryTree(SampleTree(), bytes);
    RegistryKeyImage untouched;
    untouched.values.push_back(Value(u"mine", 4, {9}));
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 200 ? 1 : 997)) {
        RegistryKeyImage tree = untouched;
        EXPECT_FALSE(DecodeRegistryTree(bytes.data(), cut, tree)) << cut;
        ASSERT_EQ(tree.values.size(), 1u);
        EXPECT_EQ(tree.values[0].name, u"mine");
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    RegistryKeyImage tree;
    EXPECT_FALSE(DecodeRegistryTree(longer.data(), longer.size(), tree));

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"value count beyond the bytes", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
        {"sub-key count beyond the bytes", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"name length beyond the bytes", {1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"data length beyond the bytes", {1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        RegistryKeyImage damaged;
        EXPECT_FALSE(DecodeRegistryTree(c.bytes.data(), c.bytes.size(), damaged)) << c.what;
    }
}

// Nesting is bounded: a chain one level deeper than the registry allows is
// refused without walking it, the deepest allowed one is read.
TEST(RegistryTreeImage, NestingDeeperThanTheRegistryAllowsIsRefused) {
    auto chain = [](uint32_t depth) {
        // Each level: no values, one sub-key named "k", then the next level.
        std::vector<uint8_t> bytes;
        for (uint32_t level = 1; level < depth; ++level) {
            const uint8_t step[] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'k', 0};
            bytes.insert(bytes.end(), step, step + sizeof step);
        }
        bytes.insert(bytes.end(), 8, 0);
        return bytes;
    };
    RegistryKeyImage tree;
    const std::vector<uint8_t> deepest = chain(kRegistryImageMaxDepth);
    EXPECT_TRUE(DecodeRegistryTree(deepest.data(), deepest.size(), tree));
    const std::vector<uint8_t> tooDeep = chain(kRegistryImageMaxDepth + 1);
    EXPECT_FALSE(DecodeRegistryTree(tooDeep.data(), tooDeep.size(), tree));
}

}  // namespace

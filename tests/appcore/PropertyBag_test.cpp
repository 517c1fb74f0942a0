/*
 * Keeps records back to back in a buffer of fixed capacity. Each record is a 16-bit tag, a 32-bit
 * length and the value bytes, little-endian. Setting a tag again removes its old record and closes
 * the gap. A null value removes the record, and a value that would not fit returns
 * ERR_OUT_OF_MEMORY and changes nothing. A pointer is stored as a record of pointer width.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appcore/PropertyBag.h"

namespace {

// Length doubles as the not-found code. The length out-parameter starts at all ones, so a Get that
// never writes it fails the check.
std::string Value(const PropertyBag& bag, uint16_t tag) {
    ResultCode length = bag.Length(tag);
    if (length == ERR_NOT_FOUND) return "<absent>";
    std::string value(length, '\0');
    uint32_t got = 0xFFFFFFFFu;
    EXPECT_EQ(length, bag.Get(tag, &value[0], &got));
    EXPECT_EQ(length, got);
    return value;
}

TEST(PropertyBagTest, RecordsLieBackToBackLittleEndian) {
    PropertyBag bag(64);
    EXPECT_EQ(64u, bag.Capacity());
    EXPECT_EQ(0u, bag.Used());
    ASSERT_EQ(0u, bag.Set(0x0114, "abc", 3));
    ASSERT_EQ(0u, bag.Set(7, "", 0));
    // Two 6-byte headers plus 3 value bytes: 6 + 3 + 6 + 0 = 15.
    ASSERT_EQ(15u, bag.Used());
    const uint8_t expected[] = {0x14, 0x01, 3, 0, 0, 0, 'a', 'b', 'c', 7, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, bag.Data(), sizeof(expected)));
    EXPECT_EQ("abc", Value(bag, 0x0114));
    EXPECT_EQ("", Value(bag, 7));
    EXPECT_EQ(ERR_NOT_FOUND, bag.Get(8, nullptr, nullptr));
}

TEST(PropertyBagTest, SetAgainReplacesAndNullValueRemoves) {
    PropertyBag bag(64);
    ASSERT_EQ(0u, bag.Set(1, "first", 5));
    ASSERT_EQ(0u, bag.Set(2, "xy", 2));
    ASSERT_EQ(0u, bag.Set(1, "second!", 7));
    // One record per tag; the records behind the old one moved forward.
    EXPECT_EQ(8u + 13u, bag.Used());
    EXPECT_EQ("second!", Value(bag, 1));
    EXPECT_EQ("xy", Value(bag, 2));
    EXPECT_EQ(2, bag.Data()[0]);  // tag 2 is now first

    // A removal ignores the length given with a null value.
    EXPECT_EQ(0u, bag.Set(1, nullptr, 99));
    EXPECT_EQ("<absent>", Value(bag, 1));
    EXPECT_EQ(8u, bag.Used());
    // Removing a tag that is absent reports ERR_NOT_FOUND.
    EXPECT_EQ(ERR_NOT_FOUND, bag.Set(1, nullptr, 0));
    EXPECT_EQ("xy", Value(bag, 2));
}

TEST(PropertyBagTest, ValueThatDoesNotFitChangesNothing) {
    PropertyBag bag(20);
    ASSERT_EQ(0u, bag.Set(1, "12345678", 8));  // 14 bytes used, 6 free
    EXPECT_EQ(ERR_OUT_OF_MEMORY, bag.Set(2, "a", 1));
    // A 6-byte header with no value: 14 + 6 = 20.
    EXPECT_EQ(0u, bag.Set(2, "", 0));  // exactly fills the bag
    EXPECT_EQ(20u, bag.Used());
    ASSERT_EQ(0u, bag.Set(2, nullptr, 0));

    // Replacing: the old record's room counts, but no more than that.
    EXPECT_EQ(ERR_OUT_OF_MEMORY, bag.Set(1, "87654321abcdefg", 15));
    EXPECT_EQ("12345678", Value(bag, 1));
    EXPECT_EQ(14u, bag.Used());
    EXPECT_EQ(0u, bag.Set(1, "87654321abcdef", 14));
    EXPECT_EQ(20u, bag.Used());
    EXPECT_EQ("87654321abcdef", Value(bag, 1));
    // A length near the 32-bit limit must not wrap around the room test.
    EXPECT_EQ(ERR_OUT_OF_MEMORY, bag.Set(3, "x", 0xFFFFFFFEu));

    PropertyBag empty(0);
    // Even an empty value needs its 6-byte header, so a zero-capacity bag holds nothing.
    EXPECT_EQ(ERR_OUT_OF_MEMORY, empty.Set(1, "", 0));
}

TEST(PropertyBagTest, PointersKeepTheirWidth) {
    PropertyBag bag(2048);
    int object = 0;
    ASSERT_EQ(0u, bag.SetPointer(20, &object));
    // A pointer record's length is the pointer's own width.
    EXPECT_EQ(sizeof(void*), bag.Length(20));
    EXPECT_EQ(&object, bag.GetPointer(20));
    ASSERT_EQ(0u, bag.Set(21, "abc", 3));
    // A record whose length is not pointer width reads as null, just like an absent tag.
    EXPECT_EQ(nullptr, bag.GetPointer(21));
    EXPECT_EQ(nullptr, bag.GetPointer(22));
}

}  // namespace

/*
 * Checks the reading and writing of the multi-string value that lists file operations left for the
 * next restart. The value holds sources and targets in pairs, each ended by a NUL, where an empty
 * target means deletion and an empty string ends the whole. Parsed operations are turned into text
 * to compare, filtered to those after a known count, removed again by source and target, and
 * encoded back to the same characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "sysutil/PendingOperations.h"

namespace {

// A value with its embedded terminators (the literal's own final NUL left out).
template <size_t N>
std::u16string Multi(const char16_t (&text)[N]) {
    // For a literal of two NULs N is 3, so the value keeps both.
    return std::u16string(text, N - 1);
}

// Parsing and then describing each operation as UTF-8 lets a whole value be compared with a list
// of plain strings.
std::vector<std::string> Described(const std::u16string& value) {
    std::vector<std::string> out;
    for (const PendingOperation& op : ParsePendingOperations(value.data(), value.size()))
        out.push_back(U8(DescribePendingOperation(op)));
    return out;
}

TEST(PendingOperationsTest, PairsAreReadAsTheSystemRecordsThem) {
    using V = std::vector<std::string>;
    const std::u16string recorded = Multi(
        u"\\??\\C:\\app\\old.dll\0\0"
        u"\\??\\C:\\app\\_@1.tmp\0!\\??\\C:\\app\\new.dll\0"
        u"\0");
    // An empty value and one holding only two NULs both yield no operations.
    struct Case {
        std::u16string value;
        V described;
    } cases[] = {
        {recorded, V{"delete C:\\app\\old.dll", "move C:\\app\\_@1.tmp to C:\\app\\new.dll"}},
        {std::u16string(), V{}},
        {Multi(u"\0\0"), V{}},
        // A last source without its target (a cut value) is a deletion.
        {Multi(u"\\??\\C:\\x\0"), V{"delete C:\\x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.described, Described(c.value));
    EXPECT_EQ(2u, ParsePendingOperations(recorded.data(), recorded.size()).size());
}

TEST(PendingOperationsTest, OnlyTheOperationsOfTheRunCount) {
    const std::u16string before = Multi(u"\\??\\C:\\a\0\0");
    const std::u16string after = Multi(u"\\??\\C:\\a\0\0\\??\\C:\\b\0\0\0");
    // OperationsAfter drops the first `known` operations: here one of two, which leaves the
    // deletion of C:\b. A count past the list's end leaves nothing.
    const size_t known = ParsePendingOperations(before.data(), before.size()).size();
    std::vector<PendingOperation> added =
        OperationsAfter(ParsePendingOperations(after.data(), after.size()), known);
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ("delete C:\\b", U8(DescribePendingOperation(added[0])));
    EXPECT_TRUE(OperationsAfter(ParsePendingOperations(before.data(), before.size()), 5).empty());
}

}  // namespace

namespace {

// A run takes its own operations off the list again: the last pair that
// matches, whatever the prefix and case the system recorded it with.
TEST(PendingOperationsTest, ARunsPairIsTakenOffAgain) {
    const std::u16string recorded = Multi(
        u"\\??\\C:\\app\\a.dll_New_1\0!\\??\\C:\\app\\a.dll\0"
        u"\\??\\C:\\other\0\0"
        u"\\??\\C:\\APP\\A.DLL_NEW_1\0!\\??\\c:\\app\\a.dll\0"
        u"\\??\\UNC\\server\\share\\x\0\0"
        u"\0");
    const struct {
        const char16_t* source;
        const char16_t* target;
        bool removed;
        const char* left;  // the described operations left, joined by '|'
    } cases[] = {
        {u"C:\\app\\a.dll_New_1", u"C:\\app\\a.dll", true,
         "move C:\\app\\a.dll_New_1 to C:\\app\\a.dll|delete C:\\other|delete UNC\\server\\share\\x"},
        {u"\\\\?\\C:\\other", u"", true,
         "move C:\\app\\a.dll_New_1 to C:\\app\\a.dll|move C:\\APP\\A.DLL_NEW_1 to c:\\app\\a.dll|"
         "delete UNC\\server\\share\\x"},
        {u"\\\\server\\share\\x", u"", true,
         "move C:\\app\\a.dll_New_1 to C:\\app\\a.dll|delete C:\\other|move C:\\APP\\A.DLL_NEW_1 to c:\\app\\a.dll"},
        // A deletion is no move, and a move to elsewhere no match.
        {u"C:\\app\\a.dll_New_1", u"", false, nullptr},
        {u"C:\\other", u"C:\\x", false, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<PendingOperation> operations = ParsePendingOperations(recorded.data(), recorded.size());
        const size_t count = operations.size();
        // A false result must leave the list as it was.
        EXPECT_EQ(c.removed, RemovePendingOperation(operations, c.source, c.target)) << U8(c.source);
        if (!c.removed) {
            EXPECT_EQ(count, operations.size());
            continue;
        }
        std::string left;
        // Each remaining operation is described and joined with '|', so both order and content are
        // compared.
        for (const PendingOperation& op : operations) left += (left.empty() ? "" : "|") + U8(DescribePendingOperation(op));
        EXPECT_EQ(c.left, left) << U8(c.source);
    }
}

TEST(PendingOperationsTest, TheValueIsWrittenAsItIsRead) {
    // The value ends with one NUL after the last target and a final NUL for the list. Encoding
    // gives back exactly those characters, and an empty list encodes to an empty string.
    const std::u16string value = Multi(u"\\??\\C:\\a\0\0\\??\\C:\\b\0!\\??\\C:\\c\0\0");
    const std::vector<PendingOperation> operations = ParsePendingOperations(value.data(), value.size());
    ASSERT_EQ(2u, operations.size());
    EXPECT_EQ(value, EncodePendingOperations(operations));
    EXPECT_EQ(u"", EncodePendingOperations({}));
}

}  // namespace

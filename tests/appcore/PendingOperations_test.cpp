#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "appcore/PendingOperations.h"

namespace {

// A value with its embedded terminators (the literal's own final NUL left out).
template <size_t N>
std::u16string Multi(const char16_t (&text)[N]) {
    // N - 1 drops only the literal's terminator; the length-taking constructor keeps the embedded
    // NULs that a C-string copy would cut off.
    return std::u16string(text, N - 1);
}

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
    // Two, not three: the final extra NUL ends the list instead of adding an empty pair.
    EXPECT_EQ(2u, ParsePendingOperations(recorded.data(), recorded.size()).size());
}

TEST(PendingOperationsTest, OnlyTheOperationsOfTheRunCount) {
    const std::u16string before = Multi(u"\\??\\C:\\a\0\0");
    const std::u16string after = Multi(u"\\??\\C:\\a\0\0\\??\\C:\\b\0\0\0");
    // Counted before the run (one operation), then used to skip that many in the later value.
    const size_t known = ParsePendingOperations(before.data(), before.size()).size();
    std::vector<PendingOperation> added =
        OperationsAfter(ParsePendingOperations(after.data(), after.size()), known);
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ("delete C:\\b", U8(DescribePendingOperation(added[0])));
    // A count beyond the list gives an empty result rather than an error.
    EXPECT_TRUE(OperationsAfter(ParsePendingOperations(before.data(), before.size()), 5).empty());
}

}  // namespace

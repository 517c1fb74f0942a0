#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageBytes.h"
#include "package/PackageResource.h"

namespace {

TEST(LoadPackageResource, CopiesTheEmbeddedPackage) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(LoadPackageResource(PACKAGE_RESOURCE_NAME, data));
    std::string expected = WorkedExample();
    ASSERT_EQ(data.size(), expected.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), expected);

    PackageReader reader;
    reader.Attach(data.data(), data.size());
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(reader.ReadListing(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, u"\\D\\a.txt");
}

TEST(LoadPackageResource, FailsForAMissingResource) {
    std::vector<uint8_t> data(5, 1);
    EXPECT_FALSE(LoadPackageResource(171, data));
    EXPECT_TRUE(data.empty());
}

}  // namespace

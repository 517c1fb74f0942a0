#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "PackageBytes.h"
#include "package/PackageResource.h"

namespace {

TEST(MapPackageResource, GivesTheEmbeddedPackageInPlace) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(MapPackageResource(PACKAGE_RESOURCE_NAME, data, size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), WorkedExample());
    // The bytes lie in the program's own image, not in a copy.
    const uint8_t* image = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    MEMORY_BASIC_INFORMATION region = {};
    ASSERT_NE(VirtualQuery(data, &region, sizeof region), 0u);
    EXPECT_EQ(region.AllocationBase, image);
    EXPECT_EQ(region.Type, static_cast<DWORD>(MEM_IMAGE));

    PackageReader reader;
    reader.Attach(data, size);
    std::vector<PackageEntry> entries;
    ASSERT_TRUE(reader.ReadListing(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, u"\\D\\a.txt");

    EXPECT_FALSE(MapPackageResource(171, data, size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace

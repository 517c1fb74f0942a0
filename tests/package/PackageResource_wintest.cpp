#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "PackageBytes.h"
#include "app/PackageCheckTask.h"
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

namespace {

// The check the installer begins as it starts: its first user gets the
// outcome and the bytes where they are mapped, and the task ends on any
// path, used or not.
TEST(PackageCheckTask, GivesItsOutcomeToTheFirstUser) {
    {
        PackageCheckTask task;
        task.Start(PACKAGE_RESOURCE_NAME);
        ASSERT_EQ(PackageCheckTask::Running(PACKAGE_RESOURCE_NAME), &task);
        EXPECT_EQ(PackageCheckTask::Running(171), nullptr) << "only for the package it checks";
        const uint8_t *data = nullptr, *record = nullptr;
        size_t size = 0, recordSize = 0;
        PackageInfo info;
        unsigned long checkMs = 0, waitedMs = 0;
        // This program carries the worked example without a record.
        EXPECT_EQ(PackageCheck::NoRecord, task.Outcome(data, size, record, recordSize, info, checkMs, waitedMs));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), WorkedExample());
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(info.packageSize, size);
        EXPECT_EQ(PackageCheck::NoRecord, task.Outcome(data, size, record, recordSize, info, checkMs, waitedMs))
            << "asked again, the same";
        task.End();
        EXPECT_EQ(PackageCheckTask::Running(PACKAGE_RESOURCE_NAME), nullptr);
    }
    {
        PackageCheckTask unused;  // never asked: its destructor waits for it
        unused.Start(PACKAGE_RESOURCE_NAME);
    }
    EXPECT_EQ(PackageCheckTask::Running(PACKAGE_RESOURCE_NAME), nullptr);
    PackageCheckTask missing;
    missing.Start(171);
    EXPECT_EQ(PackageCheckTask::Running(171), nullptr) << "no package: its user checks for itself";
}

}  // namespace

/*
 * Tests the disk-space planning helpers. AllocatedSize rounds a byte count up to whole 4096-byte
 * units. AddPlannedWrite adds those sizes to one entry per volume, each starting from one margin.
 * FindSpaceShortage names the first volume with too little free space.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "sysutil/SpaceCheck.h"

namespace {

TEST(SpaceCheckTest, SizesAreCountedInWholeAllocationUnits) {
    const struct {
        uint64_t size;
        uint64_t allocated;
    } cases[] = {
        {0, 0}, {1, 4096}, {4095, 4096}, {4096, 4096}, {4097, 8192}, {1u << 20, 1u << 20},
        {UINT64_MAX - 4096, UINT64_MAX - 4095}, {UINT64_MAX - 4095, UINT64_MAX - 4095},
        {UINT64_MAX - 4094, UINT64_MAX},  // no whole unit fits: the largest number
    };
    for (const auto& c : cases) EXPECT_EQ(c.allocated, AllocatedSize(c.size)) << c.size;
}

TEST(SpaceCheckTest, WritesAddUpPerVolumeWithOneMarginEach) {
    std::vector<VolumeSpace> volumes;
    AddPlannedWrite(volumes, u"C:", 10);
    AddPlannedWrite(volumes, u"D:", 0);
    // Volume names match without regard to case, so "c:" adds to C:, and 5000 bytes round up to
    // 8192.
    AddPlannedWrite(volumes, u"c:", 5000);
    // A mount path is a volume of its own and does not fold into C:.
    AddPlannedWrite(volumes, u"C:\\Mount", 1);
    ASSERT_EQ(3u, volumes.size());
    EXPECT_EQ(u"C:", volumes[0].volume);
    EXPECT_EQ(kSpaceVolumeMargin + 4096 + 8192, volumes[0].needed);
    // A zero-byte write still creates the volume's entry with its margin and adds nothing more.
    EXPECT_EQ(kSpaceVolumeMargin, volumes[1].needed);
    EXPECT_EQ(kSpaceVolumeMargin + 4096, volumes[2].needed);

    // Sums stop at the largest number instead of wrapping round.
    AddPlannedWrite(volumes, u"D:", UINT64_MAX - 10);
    AddPlannedWrite(volumes, u"D:", UINT64_MAX);
    EXPECT_EQ(UINT64_MAX, volumes[1].needed);
}

TEST(SpaceCheckTest, TheFirstVolumeWithoutRoomIsNamed) {
    // 100 and 4096 both round to 4096, so each volume needs 1052672 bytes, which makes the margin
    // 1048576.
    const uint64_t need = kSpaceVolumeMargin + 4096;
    const struct {
        uint64_t availableC;
        uint64_t availableD;
        const char* failure;  // null: room everywhere
    } cases[] = {
        {need, need, nullptr},
        {need * 10, need, nullptr},
        {need - 1, need, "needs 1052672 bytes on C:, 1052671 free"},
        {need, 0, "needs 1052672 bytes on D:, 0 free"},
        {0, 0, "needs 1052672 bytes on C:, 0 free"},
    };
    for (const auto& c : cases) {
        std::vector<VolumeSpace> volumes;
        AddPlannedWrite(volumes, u"C:", 100);
        AddPlannedWrite(volumes, u"D:", 4096);
        volumes[0].available = c.availableC;
        volumes[1].available = c.availableD;
        std::u16string failure = u"untouched";
        // Free space exactly equal to the need passes. The message is written only on a shortage,
        // so success leaves "untouched" in place.
        EXPECT_EQ(c.failure != nullptr, FindSpaceShortage(volumes, failure));
        EXPECT_EQ(c.failure ? c.failure : "untouched", U8(failure));
    }
    // The fields are volume, needed and available. The test shows that both full 64-bit values
    // print in decimal.
    std::vector<VolumeSpace> huge{{u"E:", UINT64_MAX, 18446744073709551614ull}};
    std::u16string failure;
    ASSERT_TRUE(FindSpaceShortage(huge, failure));
    EXPECT_EQ("needs 18446744073709551615 bytes on E:, 18446744073709551614 free", U8(failure));
}

}  // namespace

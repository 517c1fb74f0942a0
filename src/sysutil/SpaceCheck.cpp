/*
 * Sums a run's planned writes per volume and reports the first volume without room for them.
 * AddPlannedWrite rounds each size up to allocation units and adds it to the matching entry, or
 * starts one with the margin; the caller fills `available` before FindSpaceShortage compares the
 * two.
 */
#include "sysutil/SpaceCheck.h"

#include "text/NumberText.h"

namespace {

// Caps at UINT64_MAX instead of wrapping, so a huge total never turns into a small need.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Folds ASCII letters only, so "c:" matches "C:" but other letters must match exactly.
char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameVolume(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

uint64_t AllocatedSize(uint64_t size) {
    // Ceiling division: 4097 bytes gives 1 + 1 = 2 units (8192 bytes); 0 bytes gives 0.
    const uint64_t units = size / kSpaceAllocationUnit + (size % kSpaceAllocationUnit != 0 ? 1 : 0);
    return units > UINT64_MAX / kSpaceAllocationUnit ? UINT64_MAX : units * kSpaceAllocationUnit;
}

void AddPlannedWrite(std::vector<VolumeSpace>& volumes, const std::u16string& volume, uint64_t size) {
    for (VolumeSpace& entry : volumes) {
        if (SameVolume(entry.volume, volume)) {
            entry.needed = SaturatingAdd(entry.needed, AllocatedSize(size));
            return;
        }
    }
    VolumeSpace entry;
    entry.volume = volume;
    // The margin is counted once per volume, when its entry is first made.
    entry.needed = SaturatingAdd(kSpaceVolumeMargin, AllocatedSize(size));
    volumes.push_back(entry);
}

bool FindSpaceShortage(const std::vector<VolumeSpace>& volumes, std::u16string& failure) {
    for (const VolumeSpace& entry : volumes) {
        // A need equal to the free space counts as room.
        if (entry.needed > entry.available) {
            failure = u"needs " + DecimalText16(entry.needed) + u" bytes on " + entry.volume + u", " +
                      DecimalText16(entry.available) + u" free";
            return true;
        }
    }
    return false;
}

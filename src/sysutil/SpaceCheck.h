#pragma once
// Whether the files a run is about to write fit on their volumes: decided
// before the run's first change, so that a full disk stops the run before
// it starts rather than half-way.
#include <cstdint>
#include <string>
#include <vector>

// One file a run is about to write: its target path and its size in bytes.
struct PlannedWrite {
    std::u16string target;
    uint64_t size = 0;
};

// What a volume must hold for a run and what it has.
struct VolumeSpace {
    std::u16string volume;  // as the system names it, without a trailing backslash ("C:")
    uint64_t needed = 0;    // the planned sizes, rounded, plus the margin
    uint64_t available = 0; // free to the caller
};

// Every file takes whole allocation units (4096 bytes counted for each
// started one), and every volume keeps a margin of 1 MiB besides: what the
// run writes besides the files (its journal, its log, directories).
constexpr uint64_t kSpaceAllocationUnit = 4096;
constexpr uint64_t kSpaceVolumeMargin = 1024 * 1024;

// `size` rounded up to whole allocation units (at most UINT64_MAX).
uint64_t AllocatedSize(uint64_t size);

// Adds a write of `size` bytes on `volume` to `volumes`: to the entry of
// that volume (names compared ignoring ASCII case), or to a new one that
// starts with the margin. Sums stop at UINT64_MAX.
void AddPlannedWrite(std::vector<VolumeSpace>& volumes, const std::u16string& volume, uint64_t size);

// The first volume, in the order of `volumes`, that needs more than it
// has: true with "needs N bytes on C:, M free" in `failure`. False when
// every volume has room (`failure` untouched).
bool FindSpaceShortage(const std::vector<VolumeSpace>& volumes, std::u16string& failure);

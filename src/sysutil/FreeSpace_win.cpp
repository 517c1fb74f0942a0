#include "sysutil/FreeSpace.h"

#include <windows.h>

#include <string>
#include <vector>

#include "sysutil/FileUtilsCommon_win.h"

using namespace fileutil;

namespace {

// The target's directory, or the nearest parent of it that exists; empty
// when none does.
std::u16string ExistingParent(std::u16string path) {
    if (path.compare(0, 4, u"\\\\?\\") == 0) path.erase(0, 4);
    while (!path.empty()) {
        const size_t slash = path.find_last_of(u"\\/");
        if (slash == std::u16string::npos) return std::u16string();
        path.erase(slash);
        const std::u16string probe = path.size() == 2 && path[1] == u':' ? path + u"\\" : path;
        if (GetFileAttributesW(Wide(probe.c_str())) != INVALID_FILE_ATTRIBUTES) return probe;
    }
    return std::u16string();
}

// The volume's name without its trailing backslash ("C:", or the folder a
// volume is mounted on); empty when the system names none.
std::u16string VolumeOf(const std::u16string& existing) {
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(Wide(existing.c_str()), volume, MAX_PATH)) return std::u16string();
    std::u16string name = FromWide(volume);
    if (!name.empty() && name.back() == u'\\') name.pop_back();
    return name;
}

}  // namespace

ResultCode CheckFreeSpace(const std::vector<PlannedWrite>& writes, std::u16string& failure) {
    std::vector<VolumeSpace> volumes;
    // Most targets share a few directories: their volume is asked once.
    std::u16string lastParent;
    std::u16string lastVolume;
    for (const PlannedWrite& write : writes) {
        const size_t slash = write.target.find_last_of(u"\\/");
        const std::u16string parent = slash == std::u16string::npos ? std::u16string() : write.target.substr(0, slash);
        if (parent != lastParent || lastVolume.empty()) {
            lastParent = parent;
            const std::u16string existing = ExistingParent(write.target);
            lastVolume = existing.empty() ? std::u16string() : VolumeOf(existing);
        }
        if (lastVolume.empty()) continue;
        AddPlannedWrite(volumes, lastVolume, write.size);
    }
    std::vector<VolumeSpace> judged;
    for (VolumeSpace& volume : volumes) {
        ULARGE_INTEGER freeToCaller;
        const std::u16string root = volume.volume + u"\\";
        if (!GetDiskFreeSpaceExW(Wide(root.c_str()), &freeToCaller, nullptr, nullptr)) continue;
        volume.available = freeToCaller.QuadPart;
        judged.push_back(volume);
    }
    return FindSpaceShortage(judged, failure) ? static_cast<ResultCode>(ERROR_DISK_FULL) : RESULT_OK;
}

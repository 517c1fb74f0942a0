/*
 * Finds a resource's file range inside an executable by parsing the PE headers, reading the whole
 * resource tree and looking the resource up by type and numeric name. The package lookup is this
 * same search, using the package's resource name.
 */
#include "pe/InstallerPackage.h"

#include "package/PackageResource.h"
#include "pe/PeImage.h"
#include "pe/PeResourceTree.h"

ResultCode LocateInstallerPackage(const uint8_t* data, size_t size, uint64_t& offset, uint32_t& length) {
    return LocateInstallerResource(data, size, PACKAGE_RESOURCE_NAME, offset, length);
}

ResultCode LocateInstallerResource(const uint8_t* data, size_t size, uint16_t name, uint64_t& offset,
                                   uint32_t& length) {
    PeImage image;
    if (ParsePeImage(data, size, image) != RESULT_OK) return ERR_BAD_DATA;
    PeResourceDirectory root;
    if (ReadPeResources(data, size, image, root) != RESULT_OK) return ERR_BAD_DATA;
    const PeResourceEntry* leaf = FindPeResource(root, PACKAGE_RESOURCE_TYPE, name);
    if (!leaf) return ERR_NOT_FOUND;
    offset = leaf->dataOffset;
    length = leaf->dataSize;
    return RESULT_OK;
}

#pragma once
// The resources the packer gives a built installer besides the package:
// version information from the product's script, the product's icon, and
// the mark by which it knows one of its stubs.
#include <cstdint>
#include <string>
#include <vector>

#include "pe/PeResourceTree.h"

// What the version information says about the product.
struct ProductVersionInfo {
    std::u16string productName;
    std::u16string publisher;
    std::u16string versionText;       // as the script writes it
    uint16_t version[4] = {0, 0, 0, 0};
    std::u16string originalFilename;  // the installer's file name
};

// A VS_VERSIONINFO block: fixed part with the version, and the strings
// ProductName, ProductVersion, FileVersion, CompanyName, FileDescription
// ("<ProductName> Setup"), InternalName and OriginalFilename in the
// U.S. English, Unicode string table.
std::vector<uint8_t> BuildVersionInfo(const ProductVersionInfo& info);

// An .ico file split into the icon group and its images, in file order.
struct IconSet {
    std::vector<uint8_t> group;                 // RT_GROUP_ICON bytes
    std::vector<std::vector<uint8_t>> images;   // RT_ICON bytes, ids 1, 2, ...
};

// Reads an .ico file's bytes. False, with a reason, when they are not one.
bool ParseIconFile(const std::vector<uint8_t>& bytes, IconSet& icons, std::string& reason);

// The resource every stub of this engine carries (RT_RCDATA, name 171)
// and its text.
constexpr uint32_t STUB_MARK_NAME = 171;
constexpr char STUB_MARK_TEXT[] = "zsetup installer stub";

// Whether the image holds the stub mark (a built installer keeps it, so
// it may serve as the stub of the next build).
bool HasStubMark(const uint8_t* data, size_t size);

// Puts the version information, and the icon when `icons` has images, into
// a stub's tree. The group icon the stub shows is 128; the stub's own
// images are dropped. The bytes stay owned by the caller.
void PutInstallerResources(PeResourceDirectory& root, const std::vector<uint8_t>& versionInfo,
                           const IconSet& icons);

// The manifest (RT_MANIFEST, id 1) of an installer whose product installs
// per user, or per user or per machine: the stub's own, asking for no
// elevation ("asInvoker" for "requireAdministrator"), so that a per-user
// installation starts without a consent prompt; a per-machine run of it
// starts itself elevated. False, with `out` untouched, when `manifest`
// asks for no administrator rights to begin with (nothing to change) or
// does not say its level.
bool ManifestWithoutElevation(const std::string& manifest, std::string& out);

constexpr uint32_t PE_RT_MANIFEST = 24;

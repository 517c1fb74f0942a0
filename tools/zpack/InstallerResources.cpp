/*
 * Builds the resources put into an installer stub: a version block from ProductVersionInfo, an
 * icon group with its images from a .ico file, and a manifest without the administrator request,
 * and checks a stub for its mark. Version nodes are opened with a zero length that Close fills
 * once their children are in; all numbers are little-endian.
 */
#include "InstallerResources.h"

#include <cstring>

#include "pe/PeImage.h"
#include "pe/PeResourceEdit.h"

namespace {

constexpr uint32_t kIconGroup = 128;
constexpr uint16_t kEnglishUs = 0x0409;
constexpr uint16_t kUnicode = 1200;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
void Set16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t c : text) Put16(out, c);
    Put16(out, 0);
}
void Align4(std::vector<uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

// One node of a version block: length, value length, type, key, padding,
// value, then its children, each starting on a 32-bit boundary. Returns
// where it starts; `Close` writes the length once the children are in.
size_t Open(std::vector<uint8_t>& out, const std::u16string& key, uint16_t valueLength, bool text) {
    Align4(out);
    const size_t start = out.size();
    Put16(out, 0);
    Put16(out, valueLength);
    Put16(out, text ? 1 : 0);
    PutText(out, key);
    Align4(out);
    return start;
}
// Covers the node from its start to the current end, so every child written since Open counts;
// lengths are 16-bit.
void Close(std::vector<uint8_t>& out, size_t start) { Set16(out, start, static_cast<uint16_t>(out.size() - start)); }

void PutString(std::vector<uint8_t>& out, const std::u16string& key, const std::u16string& value) {
    // A text value's length counts UTF-16 characters with the terminator: "1.0" gives 4.
    const size_t at = Open(out, key, static_cast<uint16_t>(value.size() + 1), true);
    PutText(out, value);
    Close(out, at);
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return Read16(p) | static_cast<uint32_t>(Read16(p + 2)) << 16; }

}  // namespace

std::vector<uint8_t> BuildVersionInfo(const ProductVersionInfo& info) {
    std::vector<uint8_t> out;
    // The 52 bytes of value are the thirteen 32-bit fields written below.
    const size_t root = Open(out, u"VS_VERSION_INFO", 52, false);
    const uint32_t high = static_cast<uint32_t>(info.version[0]) << 16 | info.version[1];
    const uint32_t low = static_cast<uint32_t>(info.version[2]) << 16 | info.version[3];
    Put32(out, 0xFEEF04BD);  // signature
    Put32(out, 0x00010000);  // structure version
    Put32(out, high);        // file version
    Put32(out, low);
    Put32(out, high);        // product version
    Put32(out, low);
    Put32(out, 0x3F);        // flags mask
    Put32(out, 0);           // flags
    Put32(out, 0x00040004);  // VOS_NT_WINDOWS32
    Put32(out, 1);           // VFT_APP
    Put32(out, 0);           // subtype
    Put32(out, 0);           // date
    Put32(out, 0);

    const size_t strings = Open(out, u"StringFileInfo", 0, true);
    // The table's key names language 0409 and code page 04B0, that is 1200, the pair the
    // Translation value repeats below.
    const size_t table = Open(out, u"040904B0", 0, true);
    PutString(out, u"CompanyName", info.publisher);
    PutString(out, u"FileDescription", info.productName + u" Setup");
    PutString(out, u"FileVersion", info.versionText);
    PutString(out, u"InternalName", info.productName + u" Setup");
    PutString(out, u"OriginalFilename", info.originalFilename);
    PutString(out, u"ProductName", info.productName);
    PutString(out, u"ProductVersion", info.versionText);
    Close(out, table);
    Close(out, strings);

    const size_t vars = Open(out, u"VarFileInfo", 0, true);
    const size_t translation = Open(out, u"Translation", 4, false);
    Put16(out, kEnglishUs);
    Put16(out, kUnicode);
    Close(out, translation);
    Close(out, vars);
    Close(out, root);
    return out;
}

bool ParseIconFile(const std::vector<uint8_t>& bytes, IconSet& icons, std::string& reason) {
    icons = IconSet();
    // An .ico file starts with a reserved 0 and type 1, then the image count.
    if (bytes.size() < 6 || Read16(&bytes[0]) != 0 || Read16(&bytes[2]) != 1) {
        reason = "not an icon file (.ico)";
        return false;
    }
    const uint16_t count = Read16(&bytes[4]);
    // Each directory entry is 16 bytes: two images need 6 + 32 = 38 bytes before any image data.
    if (count == 0 || bytes.size() < 6 + 16u * count) {
        reason = "the icon file holds no images, or its directory is cut short";
        return false;
    }
    Put16(icons.group, 0);
    Put16(icons.group, 1);
    Put16(icons.group, count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = &bytes[6 + 16u * i];
        // Bytes 8 and 12 of an entry hold the image's size and its offset in the file.
        const uint32_t size = Read32(entry + 8), offset = Read32(entry + 12);
        // The offset is compared first so that bytes.size() - offset cannot wrap; a zero size is
        // refused.
        if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
            reason = "image " + std::to_string(i + 1) + " of the icon file lies outside the file";
            return false;
        }
        icons.images.emplace_back(bytes.begin() + offset, bytes.begin() + offset + size);
        // The group's entry is the file's entry with the image's id in
        // place of its offset.
        icons.group.insert(icons.group.end(), entry, entry + 12);
        // The group's ids follow the order of icons.images, from 1 up.
        Put16(icons.group, static_cast<uint16_t>(i + 1));
    }
    return true;
}

bool HasStubMark(const uint8_t* data, size_t size) {
    PeImage image;
    PeResourceDirectory root;
    // Any failure to parse the image or its resources counts as no mark.
    if (ParsePeImage(data, size, image) != RESULT_OK || ReadPeResources(data, size, image, root) != RESULT_OK)
        return false;
    const PeResourceEntry* mark = FindPeResource(root, PE_RT_RCDATA, STUB_MARK_NAME);
    // The mark must begin with the text without its terminator; the data may be longer.
    const size_t length = sizeof STUB_MARK_TEXT - 1;
    return mark && mark->dataSize >= length && mark->dataOffset <= size && length <= size - mark->dataOffset &&
           std::memcmp(data + mark->dataOffset, STUB_MARK_TEXT, length) == 0;
}

void PutInstallerResources(PeResourceDirectory& root, const std::vector<uint8_t>& versionInfo,
                           const IconSet& icons) {
    // The version block goes in as id 1 in language 0x0409.
    PutMemoryResource(root, PE_RT_VERSION, 1, kEnglishUs, versionInfo.data(),
                      static_cast<uint32_t>(versionInfo.size()));
    // Without images the stub keeps its own icons.
    if (icons.images.empty()) return;
    // The images take the group's language, where the loader looks for them.
    const uint32_t language = PutMemoryResource(root, PE_RT_GROUP_ICON, kIconGroup, 0, icons.group.data(),
                                                static_cast<uint32_t>(icons.group.size()));
    // Every existing icon image is removed so none of the stub's images stays next to the new ids.
    RemovePeResourceType(root, PE_RT_ICON);
    for (size_t i = 0; i < icons.images.size(); ++i)
        PutMemoryResource(root, PE_RT_ICON, static_cast<uint32_t>(i + 1), language, icons.images[i].data(),
                          static_cast<uint32_t>(icons.images[i].size()));
}

bool ManifestWithoutElevation(const std::string& manifest, std::string& out) {
    static const char kAdministrator[] = "level=\"requireAdministrator\"";
    const size_t at = manifest.find(kAdministrator);
    // Without the exact attribute text nothing is written to out.
    if (at == std::string::npos) return false;
    out = manifest;
    // Only the first occurrence is replaced.
    out.replace(at, sizeof kAdministrator - 1, "level=\"asInvoker\"");
    return true;
}

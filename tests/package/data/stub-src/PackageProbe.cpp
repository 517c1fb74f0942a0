// Reports what a built installer carries, found the way the installer
// finds it: its own resources (manifest, icon group, dialog, version) by
// the loader, then its package and its record with MapPackageResource, the
// package checked against the record's digest (by CNG) and its listing read
// where it lies, through its frames when it is compressed. One line each on
// stdout. Exit code 0, or 3 when the package resource is missing, 4 when
// its listing cannot be read, 5 when it fails its check.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "package/PackageCheck.h"
#include "package/PackageContent.h"
#include "package/PackageReader.h"
#include "package/PackageResource.h"

namespace {

std::string Utf8(const std::u16string& text) {
    if (text.empty()) return std::string();
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.c_str());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

bool HasResource(LPCWSTR type, LPCWSTR name) { return FindResourceW(nullptr, name, type) != nullptr; }

std::string FileVersion() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "?";
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    if (size == 0) return "none";
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(self, 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
        return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", HIWORD(info->dwFileVersionMS) + 0ul,
                  LOWORD(info->dwFileVersionMS) + 0ul, HIWORD(info->dwFileVersionLS) + 0ul,
                  LOWORD(info->dwFileVersionLS) + 0ul);
    return text;
}

}  // namespace

int wmain() {
    std::printf("manifest %s\n", HasResource(RT_MANIFEST, MAKEINTRESOURCEW(1)) ? "yes" : "no");
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    std::printf("icon %s\n", icon ? "yes" : "no");
    std::printf("dialog %s\n", HasResource(RT_DIALOG, MAKEINTRESOURCEW(102)) ? "yes" : "no");
    std::printf("version %s\n", FileVersion().c_str());

    const uint8_t* package = nullptr;
    size_t size = 0;
    if (!MapPackageResource(PACKAGE_RESOURCE_NAME, package, size)) {
        std::printf("package none\n");
        return 3;
    }
    std::printf("package %lu\n", static_cast<unsigned long>(size));
    const uint8_t* record = nullptr;
    size_t recordSize = 0;
    if (!MapPackageResource(PACKAGE_INFO_RESOURCE_NAME, record, recordSize)) record = nullptr;
    PackageInfo info;
    const PackageCheck check = CheckPackage(package, size, record, recordSize, info);
    std::printf("check %s, %s\n", PackageCheckText(check), PackageStorageName(info.storage));
    if (check != PackageCheck::Sound && check != PackageCheck::NoRecord) return 5;
    PackageContent content;
    if (!content.OpenStored(package, size, info)) return 4;
    for (const PackageEntry& e : content.Listing())
        std::printf("%s\t%lu\n", Utf8(e.path).c_str(), static_cast<unsigned long>(e.size));
    std::fflush(stdout);
    return 0;
}

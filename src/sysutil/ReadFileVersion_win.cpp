#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "pe/PeImage.h"
#include "pe/PeResourceTree.h"
#include "platform/SystemLibrary.h"
#include "sysutil/FileUtils.h"
#include "sysutil/FileUtilsCommon_win.h"

using namespace fileutil;

namespace {

// The version functions, from the system's version.dll (loaded on first
// use, from the system directory only).
struct VersionFunctions {
    decltype(&GetFileVersionInfoSizeW) getSize;
    decltype(&GetFileVersionInfoW) getInfo;
    decltype(&VerQueryValueW) query;

    bool Present() const { return getSize != nullptr && getInfo != nullptr && query != nullptr; }
};

const VersionFunctions& Version() {
    static const VersionFunctions functions = {
        SystemFunction<decltype(&GetFileVersionInfoSizeW)>(L"version.dll", "GetFileVersionInfoSizeW"),
        SystemFunction<decltype(&GetFileVersionInfoW)>(L"version.dll", "GetFileVersionInfoW"),
        SystemFunction<decltype(&VerQueryValueW)>(L"version.dll", "VerQueryValueW"),
    };
    return functions;
}

// A version block that lacks what was asked for may fail without an error
// code; it still is no version.
ResultCode VersionDataError() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ERR_BAD_DATA;
}

}  // namespace

namespace {

// The FileVersion text of the first translation of a version block as
// GetFileVersionInfoW gives it.
ResultCode VersionFromBlock(const void* block, FileVersion& version) {
    const VersionFunctions& api = Version();
    if (!api.Present()) {
        return ERROR_PROC_NOT_FOUND;
    }
    WORD language = 0x0409;
    WORD codePage = 0x04B0;
    void* translation = nullptr;
    UINT translationSize = 0;
    if (api.query(block, L"\\VarFileInfo\\Translation", &translation, &translationSize) &&
        translation != nullptr && translationSize >= 4) {
        const WORD* words = static_cast<const WORD*>(translation);
        language = words[0];
        codePage = words[1];
    } else if (GetLastError() != ERROR_RESOURCE_TYPE_NOT_FOUND) {
        return VersionDataError();
    }

    wchar_t query[256];
    _snwprintf(query, 256, L"\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);
    query[255] = L'\0';
    void* text = nullptr;
    UINT textLength = 0;
    if (!api.query(block, query, &text, &textLength) || text == nullptr ||
        textLength == 0 || static_cast<const wchar_t*>(text)[0] == L'\0') {
        return VersionDataError();
    }
    // The value normally ends in a terminator; copy at most its stated
    // length so that one that does not cannot lead the parse astray.
    const wchar_t* value = static_cast<const wchar_t*>(text);
    std::u16string copy;
    for (UINT i = 0; i < textLength && value[i] != L'\0'; ++i) {
        copy.push_back(static_cast<char16_t>(value[i]));
    }
    FileVersion parsed;
    if (!ParseVersionText(copy.c_str(), parsed)) {
        return ERR_BAD_DATA;
    }
    version = parsed;
    return RESULT_OK;
}

}  // namespace

ResultCode ReadFileVersion(const char16_t* path, FileVersion& version) {
    if (IsEmpty(path)) {
        return ERR_INVALID_PARAMETER;
    }
    const VersionFunctions& api = Version();
    if (!api.Present()) {
        return ERROR_PROC_NOT_FOUND;
    }
    DWORD ignored = 0;
    const DWORD size = api.getSize(Wide(path), &ignored);
    if (size == 0) {
        return VersionDataError();
    }
    std::vector<unsigned char> block(size);
    if (!api.getInfo(Wide(path), 0, size, block.data())) {
        return VersionDataError();
    }
    return VersionFromBlock(block.data(), version);
}

ResultCode ReadImageVersion(const uint8_t* image, size_t size, FileVersion& version) {
    if (image == nullptr || size == 0) {
        return ERR_INVALID_PARAMETER;
    }
    // The resource GetFileVersionInfoW reads: type RT_VERSION, name
    // VS_VERSION_INFO, its first language.
    PeImage pe;
    PeResourceDirectory resources;
    if (ParsePeImage(image, size, pe) != RESULT_OK ||
        ReadPeResources(image, size, pe, resources) != RESULT_OK) {
        return ERR_BAD_DATA;
    }
    const PeResourceEntry* leaf = FindPeResource(resources, 16, 1);
    if (leaf == nullptr || leaf->dataSize == 0 || leaf->dataOffset + leaf->dataSize > size) {
        return ERR_BAD_DATA;
    }
    // GetFileVersionInfoW hands out the resource's bytes followed by room
    // the query functions may use; the copy gets the same room, zeroed.
    std::vector<unsigned char> block(static_cast<size_t>(leaf->dataSize) * 2 + 16, 0);
    std::memcpy(block.data(), image + leaf->dataOffset, leaf->dataSize);
    return VersionFromBlock(block.data(), version);
}

#pragma once
// RegistryTreeImage: a registry key with everything below it (its values
// and its sub-keys, each with their own), held apart from the registry and
// turned into bytes, so that a key tree about to be deleted can be written
// to the journal and made again as it was. Portable: the registry is read
// and written by RegistryUndo_win.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RegistryValueImage {
    std::u16string name;  // empty: the key's default value
    uint32_t type = 0;    // REG_SZ, REG_BINARY, ... as the registry stores it
    std::vector<uint8_t> data;
};

struct RegistryKeyImage {
    std::u16string name;  // the sub-key's name below its parent; unused at the top
    std::vector<RegistryValueImage> values;
    std::vector<RegistryKeyImage> subKeys;
};

// The registry nests keys no deeper than this; an image nested deeper is
// taken for damage (and never walked, so damage cannot exhaust the stack).
constexpr uint32_t kRegistryImageMaxDepth = 512;

// Appends the image's bytes to `out`: for each key, its counted values
// (name, type, bytes) and then its counted sub-keys (name, then the
// sub-key's own image), every count and length 32 bits little-endian, every
// text UTF-16 little-endian. The top key's name is not written.
void EncodeRegistryTree(const RegistryKeyImage& tree, std::vector<uint8_t>& out);

// Reads back what EncodeRegistryTree wrote, all of `size` bytes. Returns
// false, and leaves `tree` alone, when the bytes are no whole image: a count
// or a length beyond the bytes left, nesting deeper than
// kRegistryImageMaxDepth, bytes left over at the end, or memory that cannot
// be had.
bool DecodeRegistryTree(const uint8_t* bytes, size_t size, RegistryKeyImage& tree);

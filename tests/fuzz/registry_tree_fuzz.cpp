// Feeds arbitrary bytes to the key-tree image reader (what a rollback reads
// back from the journal) and, as text, to the .reg script reader. Besides
// the sanitizers' findings: an image read whole is written back to exactly
// the same bytes, and every listed item names a known root.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "sysutil/RegFileNames.h"
#include "sysutil/RegistryTreeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegistryKeyImage tree;
    if (DecodeRegistryTree(data, size, tree)) {
        std::vector<uint8_t> again;
        EncodeRegistryTree(tree, again);
        if (again.size() != size || (size != 0 && !std::equal(again.begin(), again.end(), data))) std::abort();
    }

    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::vector<RegFileItem> items;
    RegFileItems(text, items);
    for (const RegFileItem& item : items) {
        if (item.root > 4 || item.change > REG_FILE_VALUE_DELETE) std::abort();
    }
    return 0;
}

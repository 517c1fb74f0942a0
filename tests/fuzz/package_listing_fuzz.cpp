// Feeds arbitrary bytes to the package listing reader. Besides the
// sanitizers' findings, every listing that is read must keep its promises:
// file bytes inside the package, safe names, paths formed from the names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "package/PackageFormat.h"
#include "package/PackageReader.h"
#include "text/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte's low bit (file data in most packages) picks a Western
    // or a Chinese system, so names are decoded through a single-byte and a
    // double-byte code page.
    SetAnsiCodePage(size > 0 && (data[0] & 1) ? 936 : 1252);

    PackageReader reader;
    reader.Attach(data, size);
    std::vector<PackageEntry> entries;
    if (!reader.ReadListing(entries)) {
        if (!entries.empty()) std::abort();
        return 0;
    }
    for (const PackageEntry& e : entries) {
        if (!IsSafeEntryName(e.name)) std::abort();
        if (static_cast<uint64_t>(e.offset) + e.size > size) std::abort();
        if (e.flags != PACKAGE_FLAG_FILE && e.flags != PACKAGE_FLAG_DIRECTORY) std::abort();
        bool directory = e.flags == PACKAGE_FLAG_DIRECTORY;
        if (directory != (!e.path.empty() && e.path.back() == u'\\')) std::abort();
        if (e.path.find(u"\\\\") != std::u16string::npos) std::abort();
    }
    return 0;
}

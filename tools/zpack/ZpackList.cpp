// zpack list FILE [--codepage CP]
// Prints the listing as the installer's reader produces it, one entry a
// line in reading order: path, size, offset in the package and flags, separated by
// tabs. Names are decoded from CP (the installer's ANSI code page). FILE is
// a package or an installer built by `zpack build`.
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "MappedFile.h"
#include "PackageSource.h"
#include "ZpackOptions.h"
#include "package/PackageReader.h"
#include "text/CodePage.h"

int CmdList(int argc, char** argv) {
    const char* file = nullptr;
    uint32_t codePage = 1252;
    for (int i = 0; i < argc;) {
        const char* value = nullptr;
        if (TakeOption(argc, argv, i, "--codepage", value)) {
            if (!ParseCodePage(value, codePage))
                return UsageFail(std::string("--codepage takes ") + CodePageList() + ", not '" + (value ? value : "") + "'");
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageFail(std::string("list: unknown option '") + argv[i] + "'");
        } else if (!file) {
            file = argv[i++];
        } else {
            return UsageFail(std::string("list: unexpected argument '") + argv[i] + "'");
        }
    }
    if (!file) return UsageFail("usage: zpack list FILE [--codepage CP]");
    MappedFile package;
    PackageSource source;
    PackageReader reader;
    std::vector<PackageEntry> entries;
    if (int status = OpenPackageListing(file, codePage, package, source, reader, entries)) return status;

    for (const PackageEntry& e : entries)
        std::printf("%s\t%u\t%u\t0x%02X\n", WideToUtf8(e.path).c_str(), e.size, e.offset, e.flags);
    if (std::fflush(stdout) != 0) return Fail("cannot write the listing");
    return 0;
}

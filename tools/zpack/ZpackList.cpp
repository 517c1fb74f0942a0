// zpack list FILE [--codepage CP] [--info]
// Prints the listing as the installer's reader produces it, one entry a
// line in reading order: path, size, offset in the package and flags, separated by
// tabs. Names are decoded from CP (the installer's ANSI code page), by
// default the one the package information record names. FILE is a package
// or an installer built by `zpack build`. --info prints the record instead.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "MappedFile.h"
#include "PackageSource.h"
#include "ZpackOptions.h"
#include "package/PackageReader.h"
#include "package/PackageCheck.h"
#include "package/Sha256.h"
#include "text/CodePage.h"

namespace {

// Prints the package information record as "name<TAB>value" lines and returns 0 only when the
// record's digest matches the package data in source; a mismatch, or stdout failing to flush,
// returns the error status through Fail.
int PrintInfo(const char* file, const PackageSource& source) {
    const PackageInfo& info = source.info;
    // With no record there is no digest to check, so only the kind of file and its size are shown,
    // and the result depends only on the flush.
    if (!source.hasRecord) {
        std::printf("record\tnone (%s)\nstorage\tstored\npackage size\t%zu\n",
                    source.installer ? "an installer of an earlier packer" : "a package file", source.size);
        return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the record");
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    const bool computed = ComputeRecordDigest(info, source.data, source.size, digest);
    // A match needs the digest to be computed, the record's stored size to equal the data's size
    // and every digest byte to agree, so a truncated package never counts as matching.
    const bool matches = computed && info.storedSize == source.size &&
                         std::memcmp(digest, info.digest, sizeof digest) == 0;
    std::printf("record\tversion %u\n", static_cast<unsigned>(info.version));
    std::printf("code page\t%u\n", info.codePage);
    std::printf("storage\t%s\n", PackageStorageName(info.storage));
    if (info.storage == PackageStorage::ZstdFrames) {
        const FramedPackageData* framed = source.framed.get();
        std::printf("frame size\t%u\n", info.frameSize);
        std::printf("dictionary\t%u (the package's first bytes, which later frames refer to)\n", info.dictionaryBytes);
        std::printf("filter\t%s\n", (info.flags & PACKAGE_INFO_X86_BRANCHES) ? "x86 branches (calls and jumps made absolute)"
                                                                              : "none");
        // framed can be null even for zstd frames; the frame counts are then left out.
        if (framed) std::printf("frames\t%zu (%zu stored raw)\n", framed->FrameCount(), framed->RawFrameCount());
    }
    std::printf("package size\t%llu\n", static_cast<unsigned long long>(info.packageSize));
    std::printf("stored at\t%zu (file offset)\n", source.fileOffset);
    std::printf("record at\t%zu (file offset)\n", source.recordOffset);
    // Stored size as a share of the package size: storedSize 30 and packageSize 120 print "25.0%";
    // an empty package prints 100.0 instead of dividing by zero.
    std::printf("stored size\t%llu (%.1f%%)\n", static_cast<unsigned long long>(info.storedSize),
                info.packageSize ? 100.0 * static_cast<double>(info.storedSize) / static_cast<double>(info.packageSize)
                                 : 100.0);
    // Only version 1 labels the digest as one over the whole package; any other version labels it
    // as a digest of 4 MiB pieces.
    std::printf("%s\t%s (%s)\n", info.version == 1 ? "sha-256" : "sha-256 of 4 MiB pieces",
                DigestHex(info.digest).c_str(),
                matches ? "matches the package" : "DOES NOT MATCH the package: it is damaged");
    if (std::fflush(stdout) != 0) return Fail("cannot write the record");
    // Every field is printed before the verdict, so a damaged package still shows its whole
    // record.
    return matches ? 0 : Fail("the package inside '" + std::string(file) + "' is damaged");
}

}  // namespace

// argv starts after the command name. The options and the single FILE may come in any order;
// another argument starting with '-' is a usage error, while a lone "-" is taken as FILE.
int CmdList(int argc, char** argv) {
    const char* file = nullptr;
    uint32_t codePage = 0;
    bool info = false;
    for (int i = 0; i < argc;) {
        const char* value = nullptr;
        if (TakeOption(argc, argv, i, "--codepage", value)) {
            if (!ParseCodePage(value, codePage))
                return UsageFail(std::string("--codepage takes ") + CodePageList() + ", not '" + (value ? value : "") + "'");
        } else if (!std::strcmp(argv[i], "--info")) {
            info = true;
            ++i;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageFail(std::string("list: unknown option '") + argv[i] + "'");
        } else if (!file) {
            file = argv[i++];
        } else {
            return UsageFail(std::string("list: unexpected argument '") + argv[i] + "'");
        }
    }
    if (!file) return UsageFail("usage: zpack list FILE [--codepage CP] [--info]");
    MappedFile package;
    PackageSource source;
    PackageReader reader;
    std::vector<PackageEntry> entries;
    // With --info no vector is passed, so no listing is produced; the record is read into source
    // either way.
    if (int status = OpenPackageListing(file, codePage, false, package, source, reader, info ? nullptr : &entries))
        return status;
    if (info) return PrintInfo(file, source);

    for (const PackageEntry& e : entries)
        std::printf("%s\t%u\t%u\t0x%02X\n", WideToUtf8(e.path).c_str(), e.size, e.offset, e.flags);
    // Output is buffered, so a full disk or closed pipe only shows up here; it is turned into an
    // error status instead of a silent success.
    if (std::fflush(stdout) != 0) return Fail("cannot write the listing");
    return 0;
}

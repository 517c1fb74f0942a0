/*
 * Opens what `list` and `extract` read. The file is mapped, and its stored package bytes are taken
 * either as the whole file or as an installer's package resource; the installer's package record,
 * if any, is decoded. OpenPackageListing then picks the code page for names and checks the digest
 * when asked. It wraps the bytes in a framed or an in-memory data object held by `source`,
 * attaches the reader to it and optionally reads the listing. Because the reader points into
 * `source`, `source` must stay in place while the reader is used.
 */
#include "PackageSource.h"

#include <cstring>

#include "ZpackOptions.h"
#include "package/PackageCheck.h"
#include "package/Sha256.h"
#include "pe/InstallerPackage.h"
#include "text/CodePage.h"

void FindPackageBytes(const MappedFile& file, PackageSource& source) {
    // Until a package resource is found, the whole file is taken as the package.
    source.data = file.Data();
    source.size = file.Size();
    uint64_t offset = 0;
    uint32_t length = 0;
    // A package whose first file is an executable also starts like one, so
    // only a found package resource makes the file an installer.
    ResultCode rc = LocateInstallerPackage(file.Data(), file.Size(), offset, length);
    if (rc == RESULT_OK) {
        source.data = file.Data() + offset;
        source.size = length;
        source.fileOffset = static_cast<size_t>(offset);
        source.installer = true;
        if (LocateInstallerResource(file.Data(), file.Size(), PACKAGE_INFO_RESOURCE_NAME, offset, length) ==
            RESULT_OK) {
            source.hasRecord = true;
            source.recordOffset = static_cast<size_t>(offset);
            source.recordFault = DecodePackageInfo(file.Data() + offset, length, source.info);
        }
    } else if (rc == ERR_NOT_FOUND) {
        source.executableWithoutPackage = true;
    }
    // Without a record, both sizes describe the stored bytes as they are. The digest check below
    // is skipped, since it needs a record.
    if (!source.hasRecord) {
        source.info.packageSize = source.size;
        source.info.storedSize = source.size;
    }
}

std::string UnreadablePackageMessage(const PackageSource& source, const std::string& file) {
    if (source.installer) return "the package inside '" + file + "' is damaged";
    if (source.executableWithoutPackage) return "'" + file + "' is an executable without a package";
    return "'" + file + "' is not a package or is damaged";
}

int OpenPackageListing(const char* file, uint32_t codePage, bool verify, MappedFile& package,
                       PackageSource& source, PackageReader& reader, std::vector<PackageEntry>* entries) {
    std::string error;
    if (!package.Open(file, error)) return Fail(error);
    FindPackageBytes(package, source);
    // A damaged record is refused before anything else is read, because the code page, the storage
    // and the digest all come from it.
    if (source.hasRecord && source.recordFault != PackageInfoFault::None)
        return Fail("the package record inside '" + std::string(file) + "' is damaged or of a later version");
    // Example: codePage 0 with no record gives 1252, read as ANSI. A record value equal to
    // PACKAGE_NAMES_UTF8 switches names to UTF-8 and leaves the ANSI code page untouched.
    if (codePage == 0) codePage = source.hasRecord ? source.info.codePage : 1252;
    if (codePage == PACKAGE_NAMES_UTF8) {
        reader.SetNameCodePage(CODEPAGE_UTF8);
    } else {
        reader.SetNameCodePage(CODEPAGE_ANSI);
        if (!SetAnsiCodePage(codePage))
            return Fail("code page " + std::to_string(codePage) + " cannot be used for reading");
    }
    if (verify && source.hasRecord) {
        uint8_t digest[SHA256_DIGEST_SIZE];
        // The stored size is compared first, so the digest is only computed over bytes of the
        // length the record describes.
        if (source.info.storedSize != source.size || !ComputeRecordDigest(source.info, source.data, source.size, digest) ||
            std::memcmp(digest, source.info.digest, sizeof digest) != 0)
            return Fail("the package inside '" + std::string(file) +
                        "' is damaged: its SHA-256 digest differs from its record's");
    }
    // Framed storage needs the record's package size, frame size, dictionary and branch flag. Any
    // other storage is read straight from the stored bytes.
    if (source.info.storage == PackageStorage::ZstdFrames) {
        source.framed.reset(new FramedPackageData);
        if (!source.framed->Open(source.data, source.size, source.info.packageSize, source.info.frameSize,
                                  source.info.dictionaryBytes,
                                  (source.info.flags & PACKAGE_INFO_X86_BRANCHES) != 0))
            return Fail(UnreadablePackageMessage(source, file));
        source.framed->SetChecked(verify);
    } else {
        source.memory = MemoryPackageData(source.data, source.size);
    }
    // The reader is attached to an object inside `source` (framed or memory), not to a copy.
    reader.Attach(*source.Data());
    // With null `entries` the listing is not read, and success is returned after the package is
    // attached.
    if (entries && !reader.ReadListing(*entries)) return Fail(UnreadablePackageMessage(source, file));
    return 0;
}

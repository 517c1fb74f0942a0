#include "PackageSource.h"

#include "ZpackOptions.h"
#include "pe/InstallerPackage.h"
#include "text/CodePage.h"

PackageSource FindPackageBytes(const MappedFile& file) {
    PackageSource source;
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
    } else if (rc == ERR_NOT_FOUND) {
        source.executableWithoutPackage = true;
    }
    return source;
}

std::string UnreadablePackageMessage(const PackageSource& source, const std::string& file) {
    if (source.installer) return "the package inside '" + file + "' is damaged";
    if (source.executableWithoutPackage) return "'" + file + "' is an executable without a package";
    return "'" + file + "' is not a package or is damaged";
}

int OpenPackageListing(const char* file, uint32_t codePage, MappedFile& package,
                       PackageSource& source, PackageReader& reader,
                       std::vector<PackageEntry>& entries) {
    if (!SetAnsiCodePage(codePage))
        return Fail("code page " + std::to_string(codePage) + " cannot be used for reading");
    std::string error;
    if (!package.Open(file, error)) return Fail(error);
    source = FindPackageBytes(package);
    reader.Attach(source.data, source.size);
    if (!reader.ReadListing(entries)) return Fail(UnreadablePackageMessage(source, file));
    return 0;
}

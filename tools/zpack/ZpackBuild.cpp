// zpack build DIR -o SETUP.EXE [--stub STUB.EXE] [--icon FILE.ico] [--codepage CP] [--store] [--werror]
// Builds an installer: checks DIR's setup script as `check` does, then
// writes a copy of the stub whose resources hold the package of DIR
// (resource type 256, name 170), compressed in zstd frames unless --store,
// and the package information record (type 256, name 172) besides the
// stub's own, with version information made from the script and, when
// given, the product's icon; a product that installs per user (Scope user
// or both) gets a manifest that asks for no elevation. The package is streamed from the product's
// files into the output; the output appears only once it is complete, and
// directories of its path that are missing are made.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Commands.h"
#include "InstallerFile.h"
#include "InstallerResources.h"
#include "MappedFile.h"
#include "TreePacker.h"
#include "appcore/InstallShape.h"
#include "HashingSink.h"
#include "ZpackOptions.h"
#include "package/PackageFrameWriter.h"
#include "package/PackageInfo.h"
#include "package/PackageResource.h"
#include "pe/PeResourceEdit.h"
#include "pe/PeResourceTree.h"
#include "pe/PeResourceWriter.h"
#include "script/FolderProvider.h"
#include "script/SetupScript.h"
#include "sysutil/FileVersion.h"

namespace {

constexpr char kScriptPath[] = "/PackageFiles/SetupScript.xml";
constexpr char kStubName[] = "SetupStub.exe";

// Without --stub: $ZPACK_STUB, else the stub installed beside zpack.
std::string DefaultStub() {
    if (const char* env = std::getenv("ZPACK_STUB"))
        if (*env) return env;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    std::string dir(self, static_cast<size_t>(n));
    size_t slash = dir.rfind('/');
    return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1) + kStubName;
}

// The script is checked as `zpack check` checks it; its messages go to
// stderr as they are found.
bool ScriptPasses(const std::string& script, const std::string& root, bool werror) {
    std::string args[] = {script, "--package", root, "--werror"};
    char* argv[] = {&args[0][0], &args[1][0], &args[2][0], &args[3][0], nullptr};
    return CmdCheck(werror ? 4 : 3, argv) == 0;
}

// The product's name, publisher and version as the installer reads them
// from the (already checked) script.
bool ReadProductInfo(const std::string& scriptPath, ProductVersionInfo& info, ScopeSupport& scope) {
    TypicalFolderProvider provider(true, 0x0409);
    SetupScript script(&provider);
    std::string bytes;
    if (ReadWholeFile(scriptPath.c_str(), bytes) != RESULT_OK ||
        script.LoadFromMemory(bytes.data(), bytes.size()) != RESULT_OK ||
        !script.SetFolderVariables("C:\\Temp\\") || script.Resolve() != RESULT_OK)
        return false;
    EncodedString name, publisher, version;
    if (script.GetString("ProductName", name) != RESULT_OK || script.GetString("Publisher", publisher) != RESULT_OK ||
        script.GetString("Version", version) != RESULT_OK)
        return false;
    EncodedString scopeText;
    script.GetString("Scope", scopeText);
    if (!ParseScopeSupport(scopeText.WideString(), scope)) return false;
    info.productName = name.WideString();
    info.publisher = publisher.WideString();
    info.versionText = version.WideString();
    FileVersion parsed;
    if (!ParseVersionText(version.Wide(), parsed)) return false;
    const uint32_t parts[4] = {parsed.major, parsed.minor, parsed.build, parsed.revision};
    for (int i = 0; i < 4; ++i) info.version[i] = static_cast<uint16_t>(parts[i]);
    return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    MappedFile file;
    if (!file.Open(path, error)) return false;
    bytes.assign(file.Data(), file.Data() + file.Size());
    return true;
}

const char kBuildUsage[] =
    "usage: zpack build DIR -o SETUP.EXE [--stub STUB.EXE] [--icon FILE.ico] [--codepage CP] [--store] [--werror]\n"
    "  Checks DIR/PackageFiles/SetupScript.xml as `zpack check` does, packs DIR\n"
    "  and writes the installer: a copy of the stub that carries the package,\n"
    "  compressed, and its record (code page, storage, sizes, package digest),\n"
    "  with version information from the script (ProductName, Version,\n"
    "  Publisher) and, with --icon, the product's icon.\n"
    "  --stub STUB.EXE  the installer stub (default: $ZPACK_STUB, else\n"
    "                   SetupStub.exe beside zpack); a built installer also serves\n"
    "  --icon FILE.ico  replaces the stub's icon\n"
    "  --compress       store the package in zstd frames of 8 MiB (the default)\n"
    "  --store          store the package as it is, uncompressed\n"
    "  --level N        zstd's compression level, 1-22 (default 19)\n"
    "  --codepage CP    only for installers of the older form, whose names are\n"
    "                   stored in one ANSI code page: ";
const char kBuildCodePageNote[] =
    "                   (without it, names are stored in UTF-8 and every system\n"
    "                   installs them as they are; installers from before UTF-8\n"
    "                   names refuse such a package and end with 1603)\n";

std::string ProblemText(const PeResourceWriter& writer, const std::string& stub, const std::string& output,
                        int outputError) {
    switch (writer.Problem()) {
    case PeBuildProblem::NotAnImage:
        return "'" + stub + "' is not a Windows executable (PE32 or PE32+)";
    case PeBuildProblem::DamagedResources:
        return "the resources of '" + stub + "' are damaged";
    case PeBuildProblem::NoRoom:
        return "the headers of '" + stub + "' leave no room for another section";
    case PeBuildProblem::TooLarge:
        return "the installer would be larger than 4 GiB";
    case PeBuildProblem::TooLargeFor32Bit:
        return "the product is too large for a 32-bit installer: a 32-bit process can load an installer of at most " +
               std::to_string(writer.MaxImageSize() >> 20) + " MiB (" + std::to_string(writer.MaxImageSize()) +
               " bytes), and this one would be larger; no installer was built";
    default:
        return "cannot write '" + output + "'" +
               (outputError != 0 ? std::string(": ") + std::strerror(outputError) : std::string());
    }
}

// The directory part of a file path: "." when it has none.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether `output` would land inside the directory `root`: a later build
// would pack the installer built before it. Directories of the output that
// are not there yet would be made inside the nearest one that is.
bool InsideDirectory(const std::string& root, const std::string& output) {
    char rootReal[PATH_MAX], parentReal[PATH_MAX];
    std::string parent = ParentOf(output);
    if (!realpath(root.c_str(), rootReal)) return false;
    while (!realpath(parent.c_str(), parentReal)) {
        if (errno != ENOENT || parent == "." || parent == "/") return false;
        parent = ParentOf(parent);
    }
    std::string r = rootReal, p = parentReal;
    if (r == "/") return true;
    return p == r || p.compare(0, r.size() + 1, r + "/") == 0;
}

// Makes the directories that lead to the file `output` and are not there
// yet, as `mkdir -p` makes them; false with `error` saying which one could
// not be made (a file in the way, no permission).
bool MakeOutputDirectories(const std::string& output, std::string& error) {
    const std::string parent = ParentOf(output);
    for (size_t end = parent.find('/', 1);; end = parent.find('/', end + 1)) {
        const std::string prefix = parent.substr(0, end);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot create the directory '" + prefix + "': " + std::strerror(errno);
            return false;
        }
        if (end == std::string::npos) return true;
    }
}

}  // namespace

int CmdBuild(int argc, char** argv) {
    const char* dir = nullptr;
    const char* output = nullptr;
    std::string stub;
    std::string icon;
    bool werror = false;
    bool compress = true;
    FrameWriterOptions frameOptions;
    // Products are mostly x86 and x64 code, which the filter makes smaller
    // (other data it leaves about as it was).
    frameOptions.x86Branches = true;
    TreePackOptions options;
    // Names in UTF-8 come out the same on every system, whatever its code
    // page; --codepage builds the older form for one code page.
    options.codePage = PACKAGE_NAMES_UTF8;
    for (int i = 0; i < argc;) {
        const char* value = nullptr;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("%s%s\n%s  --werror         refuse a script with warnings too\n", kBuildUsage,
                        CodePageList().c_str(), kBuildCodePageNote);
            return 0;
        } else if (TakeOption(argc, argv, i, "-o", value) || TakeOption(argc, argv, i, "--output", value)) {
            if (!value || !*value) return UsageFail("-o needs a file name");
            output = value;
        } else if (TakeOption(argc, argv, i, "--stub", value)) {
            if (!value || !*value) return UsageFail("--stub needs a file name");
            stub = value;
        } else if (TakeOption(argc, argv, i, "--icon", value)) {
            if (!value || !*value) return UsageFail("--icon needs an .ico file");
            icon = value;
        } else if (TakeOption(argc, argv, i, "--codepage", value)) {
            if (!ParseCodePage(value, options.codePage))
                return UsageFail(std::string("--codepage takes ") + CodePageList() + ", not '" + (value ? value : "") + "'");
        } else if (!std::strcmp(argv[i], "--werror")) {
            werror = true;
            ++i;
        } else if (!std::strcmp(argv[i], "--compress") || !std::strcmp(argv[i], "--store")) {
            compress = argv[i][2] == 'c';
            ++i;
        } else if (TakeOption(argc, argv, i, "--level", value)) {
            char* end = nullptr;
            const long level = value ? std::strtol(value, &end, 10) : 0;
            if (!value || *end != '\0' || level < 1 || level > 22)
                return UsageFail(std::string("--level takes 1 to 22, not '") + (value ? value : "") + "'");
            frameOptions.level = static_cast<int>(level);
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageFail(std::string("build: unknown option '") + argv[i] + "'");
        } else if (!dir) {
            dir = argv[i++];
        } else {
            return UsageFail(std::string("build: unexpected argument '") + argv[i] + "'");
        }
    }
    if (!dir || !output)
        return UsageFail("usage: zpack build DIR -o SETUP.EXE [--stub STUB.EXE] [--icon FILE.ico] [--codepage CP] "
                         "[--store] [--werror] (zpack build --help)");
    if (stub.empty()) {
        stub = DefaultStub();
        if (stub.empty() || access(stub.c_str(), F_OK) != 0)
            return UsageFail("no stub: give --stub STUB.EXE (the built installer stub) or set ZPACK_STUB");
    }

    std::string root = dir;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string script = root + kScriptPath;
    struct stat st;
    if (stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail("'" + std::string(dir) + "' holds no PackageFiles/SetupScript.xml");
    if (InsideDirectory(root, output))
        return Fail("'" + std::string(output) + "' lies inside the product directory '" + dir +
                    "'; write the installer elsewhere");
    if (!ScriptPasses(script, root, werror))
        return Fail("'" + script + "' would stop the installer; no installer was built");

    ProductVersionInfo product;
    ScopeSupport scope = ScopeSupport::Machine;
    if (!ReadProductInfo(script, product, scope)) return Fail("'" + script + "': the product's name, publisher and version cannot be read");
    std::u16string outputName;
    const std::string outputPath = output;
    Utf8ToWide(outputPath.substr(outputPath.rfind('/') == std::string::npos ? 0 : outputPath.rfind('/') + 1), outputName);
    product.originalFilename = outputName;
    const std::vector<uint8_t> versionInfo = BuildVersionInfo(product);

    std::string error;
    IconSet icons;
    if (!icon.empty()) {
        std::vector<uint8_t> iconBytes;
        if (!ReadFileBytes(icon, iconBytes, error)) return Fail(error);
        std::string reason;
        if (!ParseIconFile(iconBytes, icons, reason)) return Fail("'" + icon + "': " + reason);
    }

    MappedFile stubFile;
    if (!stubFile.Open(stub, error)) return Fail(error);
    PeImage stubImage;
    if (ParsePeImage(stubFile.Data(), stubFile.Size(), stubImage) != RESULT_OK)
        return Fail("'" + stub + "' is not a Windows executable (PE32 or PE32+)");
    if (!HasStubMark(stubFile.Data(), stubFile.Size()))
        return Fail("'" + stub + "' is not an installer stub of this engine (SetupStub.exe of its Windows build, "
                    "or an installer built from one)");
    // A product that installs per user starts without elevation: the
    // stub's manifest, which asks for administrator rights, is given the
    // level that asks for none.
    std::string manifest;
    if (scope != ScopeSupport::Machine) {
        PeResourceDirectory stubTree;
        const PeResourceEntry* leaf = nullptr;
        if (ReadPeResources(stubFile.Data(), stubFile.Size(), stubImage, stubTree) == RESULT_OK)
            leaf = FindPeResource(stubTree, PE_RT_MANIFEST, 1);
        if (!leaf || leaf->memory || leaf->dataOffset + leaf->dataSize > stubFile.Size())
            return Fail("'" + stub + "' has no manifest to give a per-user product");
        const std::string own(reinterpret_cast<const char*>(stubFile.Data() + leaf->dataOffset), leaf->dataSize);
        if (!ManifestWithoutElevation(own, manifest)) manifest = own;
    }
    // The record takes its place in the tree now and its values once the
    // package is written.
    PackageInfo info;
    info.codePage = options.codePage;
    uint8_t record[PACKAGE_INFO_SIZE];
    EncodePackageInfo(info, record);
    // Only now, with everything checked, is anything made for the output;
    // once its directories are there, where they lead is known for sure.
    if (!MakeOutputDirectories(output, error)) return Fail(error);
    if (InsideDirectory(root, output))
        return Fail("'" + std::string(output) + "' lies inside the product directory '" + dir +
                    "'; write the installer elsewhere");
    InstallerFile out;
    if (!out.Create(output, error)) return Fail(error);
    PeResourceWriter writer(out);
    writer.SetTreeEdit([&](PeResourceDirectory& root) {
        PutInstallerResources(root, versionInfo, icons);
        if (!manifest.empty())
            PutMemoryResource(root, PE_RT_MANIFEST, 1, 0, reinterpret_cast<const uint8_t*>(manifest.data()),
                              static_cast<uint32_t>(manifest.size()));
        PutMemoryResource(root, PACKAGE_RESOURCE_TYPE, PACKAGE_INFO_RESOURCE_NAME, 0, record, sizeof record);
    });
    if (writer.Begin(stubFile.Data(), stubFile.Size()) != RESULT_OK)
        return Fail(ProblemText(writer, stub, output, out.Error()));
    HashingSink stored(writer.Payload());
    PackageFrameWriter frames(stored, frameOptions);
    bool packed = PackTree(dir, options, compress ? static_cast<PackageSink&>(frames) : stored, error);
    if (packed && compress && !frames.Finish()) {
        packed = false;
        error = "cannot compress the package";
    }
    if (!packed) {
        // A refusal of the sink is the writer's or the file's; the walk's
        // own message only says that writing failed.
        if (writer.Problem() != PeBuildProblem::None) error = ProblemText(writer, stub, output, out.Error());
        return Fail(error);
    }
    info.storage = compress ? PackageStorage::ZstdFrames : PackageStorage::Stored;
    info.frameSize = compress ? frameOptions.frameSize : 0;
    info.dictionaryBytes = compress ? frames.DictionaryBytes() : 0;
    info.flags = compress && frames.X86Branches() ? PACKAGE_INFO_X86_BRANCHES : 0;
    info.packageSize = compress ? frames.PackageSize() : stored.Size();
    info.storedSize = stored.Size();
    if (!stored.Finish(info.digest)) return Fail("cannot compute the package's digest");
    EncodePackageInfo(info, record);
    if (writer.RewriteMemoryLeaf(record) != RESULT_OK || writer.Finish() != RESULT_OK)
        return Fail(ProblemText(writer, stub, output, out.Error()));
    if (!out.Commit(error)) return Fail(error);
    if (writer.DroppedSignature())
        std::fprintf(stderr, "zpack: the signature of '%s' does not carry over; sign '%s' again\n",
                     stub.c_str(), output);
    return 0;
}

// zpack build DIR -o SETUP.EXE [--stub STUB.EXE] [--codepage CP]
// Builds an installer: checks DIR's setup script as `check` does, then
// writes a copy of the stub whose resources hold the package of DIR
// (resource type 256, name 170) besides the stub's own. The package is
// streamed from the product's files into the output; the output appears
// only once it is complete.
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
#include "MappedFile.h"
#include "TreePacker.h"
#include "ZpackOptions.h"
#include "pe/PeResourceWriter.h"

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
bool ScriptPasses(const std::string& script) {
    std::string arg = script;
    char* argv[] = {&arg[0], nullptr};
    return CmdCheck(1, argv) == 0;
}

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
    default:
        return "cannot write '" + output + "'" +
               (outputError != 0 ? std::string(": ") + std::strerror(outputError) : std::string());
    }
}

// Whether `output` would land inside the directory `root`: a later build
// would pack the installer built before it.
bool InsideDirectory(const std::string& root, const std::string& output) {
    char rootReal[PATH_MAX], parentReal[PATH_MAX];
    size_t slash = output.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    if (!realpath(root.c_str(), rootReal) || !realpath(parent.c_str(), parentReal)) return false;
    std::string r = rootReal, p = parentReal;
    if (r == "/") return true;
    return p == r || p.compare(0, r.size() + 1, r + "/") == 0;
}

}  // namespace

int CmdBuild(int argc, char** argv) {
    const char* dir = nullptr;
    const char* output = nullptr;
    std::string stub;
    TreePackOptions options;
    for (int i = 0; i < argc;) {
        const char* value = nullptr;
        if (TakeOption(argc, argv, i, "-o", value) || TakeOption(argc, argv, i, "--output", value)) {
            if (!value || !*value) return UsageFail("-o needs a file name");
            output = value;
        } else if (TakeOption(argc, argv, i, "--stub", value)) {
            if (!value || !*value) return UsageFail("--stub needs a file name");
            stub = value;
        } else if (TakeOption(argc, argv, i, "--codepage", value)) {
            if (!ParseCodePage(value, options.codePage))
                return UsageFail(std::string("unknown code page '") + (value ? value : "") + "'");
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageFail(std::string("build: unknown option '") + argv[i] + "'");
        } else if (!dir) {
            dir = argv[i++];
        } else {
            return UsageFail(std::string("build: unexpected argument '") + argv[i] + "'");
        }
    }
    if (!dir || !output)
        return UsageFail("usage: zpack build DIR -o SETUP.EXE [--stub STUB.EXE] [--codepage CP]");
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
    if (!ScriptPasses(script))
        return Fail("'" + script + "' would stop the installer; no installer was built");

    std::string error;
    MappedFile stubFile;
    if (!stubFile.Open(stub, error)) return Fail(error);
    InstallerFile out;
    if (!out.Create(output, error)) return Fail(error);
    PeResourceWriter writer(out);
    if (writer.Begin(stubFile.Data(), stubFile.Size()) != RESULT_OK)
        return Fail(ProblemText(writer, stub, output, out.Error()));
    if (!PackTree(dir, options, writer.Payload(), error)) {
        // A refusal of the sink is the writer's or the file's; the walk's
        // own message only says that writing failed.
        if (writer.Problem() != PeBuildProblem::None) error = ProblemText(writer, stub, output, out.Error());
        return Fail(error);
    }
    if (writer.Finish() != RESULT_OK) return Fail(ProblemText(writer, stub, output, out.Error()));
    if (!out.Commit(error)) return Fail(error);
    if (writer.DroppedSignature())
        std::fprintf(stderr, "zpack: the signature of '%s' does not carry over; sign '%s' again\n",
                     stub.c_str(), output);
    return 0;
}

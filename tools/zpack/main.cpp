// zpack: the packer. Turns a product directory into the package block that
// the installer carries, lists and extracts packages, checks setup scripts
// and builds installers.
#include <cstdio>
#include <cstring>

#include "Commands.h"

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: zpack COMMAND [ARGS]\n"
        "\n"
        "commands:\n"
        "  package DIR -o FILE [--codepage CP]\n"
        "      Write the package block of the directory tree DIR to FILE. Names are\n"
        "      converted from UTF-8 to the target ANSI code page CP (default 1252;\n"
        "      936 for Chinese systems).\n"
        "  list FILE [--codepage CP]\n"
        "      List the entries of a package or of an installer's package (path,\n"
        "      size, absolute offset, flags) in reading order.\n"
        "  extract FILE DIR [--entry PATH] [--codepage CP]\n"
        "      Write the entries of a package or of an installer's package below\n"
        "      DIR, or only the entry PATH.\n"
        "  check SCRIPT [--lang CODE] [--target win32|win64] [--dump]\n"
        "      Load and resolve a setup script as the installer would and report\n"
        "      what would stop it.\n"
        "  build DIR -o SETUP.EXE [--stub STUB.EXE] [--codepage CP]\n"
        "      Check DIR/PackageFiles/SetupScript.xml, pack DIR and build an\n"
        "      installer: a copy of the stub (default: $ZPACK_STUB, else\n"
        "      SetupStub.exe beside zpack) that carries the package.\n"
        "\n"
        "  --help shows this text.\n",
        out);
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    struct Command {
        const char* name;
        int (*run)(int, char**);
    };
    static const Command commands[] = {
        {"package", CmdPackage}, {"list", CmdList},   {"extract", CmdExtract},
        {"check", CmdCheck},     {"build", CmdBuild},
    };
    for (const Command& c : commands) {
        if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "zpack: unknown command '%s' (zpack --help lists them)\n", argv[1]);
    return 2;
}

// zpack: the packer. Turns a product directory into the package block that
// the installer carries, lists and extracts packages, checks setup scripts
// and builds installers.
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "ZpackOptions.h"

namespace {

// One row of the dispatch table: the name compared with argv[1], the handler that gets the
// arguments after it, and its help text.
struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* usage;  // null: the command prints its own help
};

// Looked up by exact name, first match wins; check and build have no help here, so a --help given
// to them reaches the command itself.
const Command kCommands[] = {
    {"package", CmdPackage,
     "usage: zpack package DIR -o FILE [--codepage CP]\n"
     "  Writes the package block of the directory tree DIR to FILE. Names are\n"
     "  converted from UTF-8 to the target's ANSI code page CP.\n"},
    {"list", CmdList,
     "usage: zpack list FILE [--codepage CP] [--info]\n"
     "  Lists the entries of a package or of an installer's package in reading\n"
     "  order, one a line, tab-separated: path, size, offset in the package,\n"
     "  flags (0x80: an empty directory), names in UTF-8. Names are decoded\n"
     "  from the code page the installer's package record names (65001: UTF-8)\n"
     "  unless --codepage says otherwise.\n"
     "  --info prints the record instead: code page, storage, sizes, the\n"
     "  package digest and whether the package matches it.\n"},
    {"extract", CmdExtract,
     "usage: zpack extract FILE DIR [--entry PATH] [--codepage CP]\n"
     "  Writes the entries of a package or of an installer's package below DIR,\n"
     "  or only the entry PATH (as list shows it, with or without the leading\n"
     "  separator; '/' may stand for '\\'; compared without regard to case).\n"
     "  An installer's package is checked against its record's digest first.\n"},
    {"check", CmdCheck, nullptr},
    {"build", CmdBuild, nullptr},
};

// Printed after the general usage and after each command's help, so the list of code pages always
// comes from kCodePages.
void PrintCodePages(FILE* out) {
    std::fprintf(out, "  --codepage CP    the ANSI code page of the target Windows: %s. package:\n"
                      "                   default 1252; build: only for installers of the older\n"
                      "                   form (without it names are stored in UTF-8); list and\n"
                      "                   extract: the one the installer's record names\n",
                 CodePageList().c_str());
}

}  // namespace

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: zpack COMMAND [ARGS]   (zpack COMMAND --help tells more)\n"
        "\n"
        "commands:\n"
        "  package DIR -o FILE [--codepage CP]\n"
        "      Write the package block of the directory tree DIR to FILE.\n"
        "  list FILE [--codepage CP] [--info]\n"
        "      List the entries of a package or of an installer's package (path,\n"
        "      size, offset in the package, flags) in reading order; --info: the\n"
        "      installer's package record.\n"
        "  extract FILE DIR [--entry PATH] [--codepage CP]\n"
        "      Write the entries of a package or of an installer's package below\n"
        "      DIR, or only the entry PATH.\n"
        "  check SCRIPT [--lang CODE] [--target win32|win64] [--package DIR] [--werror] [--dump]\n"
        "      Load and resolve a setup script as the installer would and report\n"
        "      its errors and warnings.\n"
        "  build DIR -o SETUP.EXE [--stub STUB.EXE] [--icon FILE.ico] [--codepage CP] [--store] [--werror]\n"
        "      Check DIR/PackageFiles/SetupScript.xml, pack DIR and build an\n"
        "      installer: a copy of the stub (default: $ZPACK_STUB, else\n"
        "      SetupStub.exe beside zpack) that carries the package, compressed\n"
        "      unless --store, and its record. Names are stored in UTF-8 and install\n"
        "      as they are on every system; --codepage builds the older form, whose\n"
        "      names hold only on systems of that ANSI code page.\n"
        "\n",
        out);
    PrintCodePages(out);
    std::fputs("  --help shows this text.\n", out);
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        // Help without a command is an error: it goes to stderr with status 2, the same value as
        // kExitUsage; asked-for help goes to stdout with status 0.
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name)) continue;
        // A --help or -h anywhere among the arguments shows the help and runs nothing, so "zpack
        // extract a --help" prints help instead of extracting.
        for (int i = 2; i < argc && c.usage; ++i) {
            if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
                std::fputs(c.usage, stdout);
                PrintCodePages(stdout);
                return 0;
            }
        }
        // The handler gets only what follows the command name: "zpack list f --info" passes argc 2
        // and argv {"f", "--info"}.
        return c.run(argc - 2, argv + 2);
    }
    // An unknown command is a usage error with status 2, like a missing one.
    std::fprintf(stderr, "zpack: unknown command '%s' (zpack --help lists them)\n", argv[1]);
    return 2;
}

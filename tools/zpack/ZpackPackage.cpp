#include <cstdio>

#include "Commands.h"

int CmdPackage(int, char**) {
    std::fprintf(stderr, "zpack: this command is not available yet\n");
    return 2;
}

#include <cstdio>

#include "Commands.h"

int CmdList(int, char**) {
    std::fprintf(stderr, "zpack: this command is not available yet\n");
    return 2;
}

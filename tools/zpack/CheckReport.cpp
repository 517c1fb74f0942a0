/*
 * Prints a finding to stderr with the file path, then the line and column when known; a column
 * without a line is dropped.
 */
#include "CheckReport.h"

#include <cstdio>

void CheckReport::Print(int line, int column, const char* severity, const std::string& message) const {
    if (line > 0 && column > 0)
        std::fprintf(stderr, "%s:%d:%d: %s: %s\n", path_, line, column, severity, message.c_str());
    else if (line > 0)
        std::fprintf(stderr, "%s:%d: %s: %s\n", path_, line, severity, message.c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", path_, severity, message.c_str());
}

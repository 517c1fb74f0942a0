/*
 * Splits the value at either slash, drops empty and "." components, refuses "..", drive or stream
 * parts, and rebuilds the path with backslashes.
 */
#include "appcore/LogoPath.h"

bool LogoPathInPackage(const std::u16string& value, std::u16string& path) {
    std::u16string result;
    size_t start = 0;
    // Runs once past the last separator so the final component is taken: "a//b/" gives "\a\b".
    while (start <= value.size()) {
        size_t end = start;
        while (end < value.size() && value[end] != u'\\' && value[end] != u'/') ++end;
        const std::u16string part = value.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == u".") continue;
        if (part == u".." || part.find(u':') != std::u16string::npos) return false;
        result += u'\\';
        result += part;
    }
    if (result.empty()) return false;
    path = result;
    return true;
}

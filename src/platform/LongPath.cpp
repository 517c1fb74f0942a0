// The portable rule that gives a long path the form the system takes.
#include "platform/LongPath.h"

#include <vector>

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::u16string ExtendedLengthPath(const std::u16string& path) {
    if (path.size() < kLongPathChars) return path;
    // Already in a device form.
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
        (path[2] == u'?' || path[2] == u'.') && IsSeparator(path[3])) {
        return path;
    }

    std::u16string prefix;
    size_t rootComponents = 0;  // components no ".." may take away
    size_t start = 0;
    if (IsDriveLetter(path[0]) && path[1] == u':' && IsSeparator(path[2])) {
        prefix = u"\\\\?\\";
        start = 0;
        rootComponents = 1;  // the drive
    } else if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        prefix = u"\\\\?\\UNC\\";
        start = 2;
        rootComponents = 2;  // server and share
    } else {
        return path;  // relative: the system resolves it against the current directory
    }

    std::vector<std::u16string> components;
    std::u16string component;
    auto finish = [&]() {
        if (component.empty() || component == u".") {
            // nothing
        } else if (component == u"..") {
            if (components.size() > rootComponents) components.pop_back();
        } else {
            components.push_back(component);
        }
        component.clear();
    };
    for (size_t i = start; i < path.size(); ++i) {
        if (IsSeparator(path[i])) {
            finish();
        } else {
            component.push_back(path[i]);
        }
    }
    finish();

    std::u16string result = prefix;
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0) result.push_back(u'\\');
        result += components[i];
    }
    if (IsSeparator(path.back())) result.push_back(u'\\');
    return result;
}

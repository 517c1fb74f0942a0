// The portable part of the directory utilities: bringing a directory path
// into one form.
#include "sysutil/DirectoryUtils.h"

std::u16string NormalizeDirPath(const std::u16string& path) {
    std::u16string text = path + u"\\";

    // One pass from the left over non-overlapping pairs: three backslashes
    // become two, not one.
    std::u16string collapsed;
    collapsed.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        collapsed.push_back(text[i]);
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') ++i;
    }

    // Slashes are turned into backslashes only now, so 'a//b' keeps two.
    for (char16_t& c : collapsed)
        if (c == u'/') c = u'\\';
    return collapsed;
}

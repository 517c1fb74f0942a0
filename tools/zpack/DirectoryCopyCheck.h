#pragma once
// A <File> copies a whole directory when its Src ends in "\*", and then
// drops the last character of its Dest as well, which the script must
// therefore write with the same ending. With only one of the two ending so
// the step quietly does something else: a directory named after Dest
// without its last letter, or a file or directory named "*".
#include <string>

// The two spellings of one <File>, as written (unresolved), so that the
// advice can be copied back into the script.
struct FilePair {
    std::string src;
    std::string dest;
};

// Empty when Src and Dest agree (both end in "*" or neither does);
// otherwise the message for the error, naming the fix in the script's own
// words (for example Dest="$(InstallDir)\*").
std::string DirectoryCopyMismatch(const FilePair& written);

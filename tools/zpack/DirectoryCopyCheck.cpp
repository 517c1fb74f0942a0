#include "DirectoryCopyCheck.h"

namespace {

bool EndsWithDirectoryStar(const std::string& path) {
    return path.size() >= 2 && path.compare(path.size() - 2, 2, "\\*") == 0;
}

// `path` written as a directory to copy into or from: "\*" appended, or
// only "*" when it already ends in a backslash.
std::string AsDirectory(const std::string& path) {
    return path + (!path.empty() && path.back() == '\\' ? "*" : "\\*");
}

// `path` without its trailing "\*".
std::string WithoutStar(const std::string& path) { return path.substr(0, path.size() - 2); }

}  // namespace

std::string DirectoryCopyMismatch(const FilePair& written) {
    const bool srcDirectory = EndsWithDirectoryStar(written.src);
    const bool destDirectory = EndsWithDirectoryStar(written.dest);
    if (srcDirectory == destDirectory) return std::string();
    if (srcDirectory) {
        const std::string cut = written.dest.substr(0, written.dest.empty() ? 0 : written.dest.size() - 1);
        return "<File> Src ends in \\* (a directory copy) but Dest does not: the step would copy the directory "
               "into \"" + cut + "\", Dest without its last letter; write Dest=\"" + AsDirectory(written.dest) +
               "\"";
    }
    // A Src ending in a backslash copies a directory into Dest as written,
    // here a directory named "*"; any other Src copies one file named "*".
    return "<File> Dest ends in \\* (a directory) but Src does not: the step would copy into a " +
           std::string(!written.src.empty() && written.src.back() == '\\' ? "directory" : "file") +
           " named \"*\"; write Src=\"" + AsDirectory(written.src) + "\" to copy a directory, or Dest=\"" +
           WithoutStar(written.dest) + "\\<name>\" to copy one file";
}

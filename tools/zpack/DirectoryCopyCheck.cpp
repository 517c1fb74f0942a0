#include "DirectoryCopyCheck.h"

namespace {

// The step takes any Src ending in '*' for a directory and then drops the
// last character of both; scripts write the pair as "dir\*".
bool EndsWithStar(const std::string& path) { return !path.empty() && path.back() == '*'; }

// `path` written as a directory to copy into or from: "\*" appended, or
// only "*" when it already ends in a backslash.
std::string AsDirectory(const std::string& path) {
    return path + (!path.empty() && path.back() == '\\' ? "*" : "\\*");
}

// `path` without its trailing "*" and the backslash before it.
std::string WithoutStar(std::string path) {
    path.pop_back();
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// How `path` ends, as the message quotes it.
std::string StarEnding(const std::string& path) {
    return path.size() >= 2 && path[path.size() - 2] == '\\' ? "\\*" : "*";
}

}  // namespace

std::string DirectoryCopyMismatch(const FilePair& written) {
    const bool srcDirectory = EndsWithStar(written.src);
    const bool destDirectory = EndsWithStar(written.dest);
    if (srcDirectory == destDirectory) return std::string();
    if (srcDirectory) {
        const std::string cut = written.dest.substr(0, written.dest.size() - (written.dest.empty() ? 0 : 1));
        return "<File> Src ends in " + StarEnding(written.src) +
               " (a directory copy) but Dest does not: the step would copy the directory into \"" + cut +
               "\", Dest without its last letter; write Dest=\"" + AsDirectory(written.dest) + "\"";
    }
    // A Src ending in a backslash copies a directory into Dest as written,
    // here a directory named "*"; any other Src copies one file named "*".
    const bool srcIsDirectory = !written.src.empty() && written.src.back() == '\\';
    return "<File> Dest ends in " + StarEnding(written.dest) +
           " (a directory) but Src does not: the step would copy into a " +
           std::string(srcIsDirectory ? "directory" : "file") + " named \"*\"; write Src=\"" +
           AsDirectory(written.src) + "\" to copy a directory, or Dest=\"" +
           WithoutStar(written.dest) + "\\<name>\" to copy one file";
}

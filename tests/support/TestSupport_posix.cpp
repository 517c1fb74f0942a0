/*
 * POSIX side of the shared test helpers: paths into the source tree, self-removing temporary
 * directories, whole-file reads and writes, shell commands with captured output, and sorted
 * directory listings.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <ftw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

std::string SourcePath(const std::string& relative) {
    // ZS_SOURCE_DIR is a build-time macro; the result is a plain absolute path.
    return std::string(ZS_SOURCE_DIR) + "/" + relative;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so the directory never lands at a bare "/zs-test-…".
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zs-test-XXXXXX";
    // mkdtemp fills in the X's in place, so it needs the string's own writable buffer; when it
    // fails, path_ stays empty and the destructor removes nothing.
    char* made = mkdtemp(&pattern[0]);
    if (made) path_ = std::string(made) + "/";
}

static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

TempDir::~TempDir() {
    // FTW_DEPTH visits a directory's entries before the directory itself, so remove() finds it
    // empty; FTW_PHYS removes symbolic links themselves and never walks into what they point to.
    if (!path_.empty()) nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::u16string TempDir::WidePath() const { return U16(path_); }

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Cleared only once the file is open, so a failed open leaves the caller's bytes as they were.
    bytes.clear();
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return true;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes the buffered data, so its failure counts as a failed write too.
    return std::fclose(f) == 0 && ok;
}

static std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    // Inside single quotes only the quote itself needs care: it ends the quoted part, adds an
    // escaped quote and reopens, so it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CommandResult RunCommand(const std::vector<std::string>& words, const std::string& scratchDir,
                         const std::string& lead) {
    std::string cmd = lead;
    for (const std::string& w : words) cmd += (cmd.empty() ? "" : " ") + ShellQuote(w);
    const std::string outFile = scratchDir + "stdout", errFile = scratchDir + "stderr";
    // Every call writes to the same two files in scratchDir, so each run replaces the output of
    // the one before.
    cmd += " >" + ShellQuote(outFile) + " 2>" + ShellQuote(errFile);
    const int raw = std::system(cmd.c_str());
    // A command ended by a signal has no exit code and reports -1; an output file that cannot be
    // read leaves its text empty.
    CommandResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", ""};
    ReadFileBytes(outFile, r.out);
    ReadFileBytes(errFile, r.err);
    return r;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    // A directory that cannot be opened yields an empty list.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

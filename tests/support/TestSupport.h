#pragma once
// Helpers shared by the tests of both targets.
#include <string>

// A file of the source tree, as a path the running program can open:
// natively the plain path, under Wine the same path through drive Z:.
std::string SourcePath(const std::string& relative);

// A fresh empty directory for one test, removed with everything in it when
// the object goes out of scope. Path() ends with the platform's separator.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::u16string WidePath() const;

private:
    std::string path_;
};

// UTF-8 <-> UTF-16 for test texts, independent of the code under test.
std::u16string U16(const std::string& utf8);
std::string U8(const std::u16string& utf16);

// Reads or writes a whole file (binary); the path is UTF-8.
bool ReadFileBytes(const std::string& path, std::string& bytes);
bool WriteFileBytes(const std::string& path, const std::string& bytes);

#ifndef _WIN32
#include <vector>

// What a command printed and how it ended (exit status, -1 when it did not
// exit normally).
struct CommandResult {
    int status;
    std::string out, err;
};

// Runs `words` (each quoted for the shell) after the unquoted `lead` (for
// example "env -u NAME"), with its output captured in files under
// `scratchDir`.
CommandResult RunCommand(const std::vector<std::string>& words, const std::string& scratchDir,
                         const std::string& lead = "");

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> DirectoryNames(const std::string& dir);
#endif

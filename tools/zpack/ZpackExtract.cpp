// zpack extract FILE DIR [--entry PATH] [--codepage CP]
// Writes the entries of a package below DIR as the installer would, or only
// the entry PATH (compared without regard to case; '/' may stand for '\').
// FILE is a package or an installer built by `zpack build`; an installer's
// package is checked against its record's digest first. Names are decoded
// from CP, by default the code page the record names.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Commands.h"
#include "MappedFile.h"
#include "PackageSource.h"
#include "ZpackOptions.h"
#include "package/PackageFormat.h"
#include "package/PackageReader.h"
#include "sysutil/DirectoryUtils.h"
#include "text/CodePage.h"

int CmdExtract(int argc, char** argv) {
    const char* file = nullptr;
    const char* dir = nullptr;
    const char* entry = nullptr;
    uint32_t codePage = 0;
    for (int i = 0; i < argc;) {
        const char* value = nullptr;
        if (TakeOption(argc, argv, i, "--codepage", value)) {
            if (!ParseCodePage(value, codePage))
                return UsageFail(std::string("--codepage takes ") + CodePageList() + ", not '" + (value ? value : "") + "'");
        } else if (TakeOption(argc, argv, i, "--entry", value)) {
            if (!value || !*value) return UsageFail("--entry needs an entry path");
            entry = value;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageFail(std::string("extract: unknown option '") + argv[i] + "'");
        } else if (!file) {
            file = argv[i++];
        } else if (!dir) {
            dir = argv[i++];
        } else {
            return UsageFail(std::string("extract: unexpected argument '") + argv[i] + "'");
        }
    }
    if (!file || !dir) return UsageFail("usage: zpack extract FILE DIR [--entry PATH] [--codepage CP]");
    MappedFile package;
    PackageSource source;
    PackageReader reader;
    std::vector<PackageEntry> entries;
    if (int status = OpenPackageListing(file, codePage, true, package, source, reader, &entries)) return status;

    // The destination is the directory's text followed by each entry's path,
    // so it must end with a separator; an absolute path is long enough for
    // the directory creation, whatever DIR is.
    std::string target = dir;
    if (target[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return Fail(std::string("cannot find the current directory: ") + std::strerror(errno));
        target = std::string(cwd) + "/" + target;
    }
    if (target.back() != '/') target.push_back('/');
    std::u16string destination;
    if (!Utf8ToWide(target, destination)) return Fail("'" + target + "' is not valid UTF-8");
    ResultCode rc = CreateDirectoryTree(destination.c_str());
    if (rc != RESULT_OK) {
        std::string why = rc < 4096 ? std::string(": ") + std::strerror(static_cast<int>(rc)) : std::string();
        return Fail("cannot create directory '" + target + "'" + why);
    }

    std::u16string wanted;
    if (entry) {
        if (!Utf8ToWide(entry, wanted)) return Fail(std::string("'") + entry + "' is not valid UTF-8");
        for (char16_t& c : wanted)
            if (c == u'/') c = u'\\';
        // The path may be given with or without a leading separator,
        // whichever way the listing shows it.
        auto bare = [](const std::u16string& path) {
            const size_t start = path.find_first_not_of(u'\\');
            return start == std::u16string::npos ? std::u16string() : path.substr(start);
        };
        const std::u16string key = bare(wanted);
        for (const PackageEntry& e : entries) {
            if (EqualEntryPathsNoCase(bare(e.path), key)) {
                wanted = e.path;
                break;
            }
        }
    }
    size_t failed = entries.size();
    errno = 0;
    if (!wanted.empty()) {
        if (!reader.Extract(entries, wanted, destination, &failed) && failed == entries.size())
            return Fail(std::string("no entry '") + entry + "' in '" + file + "'");
    } else {
        // In batches of about 32 MB of file bytes, so that the pages of what
        // has been written can be dropped again: memory stays small whatever
        // the package's size.
        const uint64_t kBatchBytes = 32u << 20;
        for (size_t first = 0; first < entries.size() && failed == entries.size();) {
            size_t last = first;
            uint64_t low = UINT64_MAX, high = 0;
            while (last < entries.size() && (high <= low || high - low < kBatchBytes)) {
                low = std::min<uint64_t>(low, entries[last].offset);
                high = std::max<uint64_t>(high, uint64_t(entries[last].offset) + entries[last].size);
                ++last;
            }
            // A compressed package is read frame by frame instead.
            const bool mapped = high > low && !source.framed;
            if (mapped) package.Prefetch(source.fileOffset + low, high - low);
            std::vector<PackageEntry> batch(entries.begin() + first, entries.begin() + last);
            size_t failedInBatch = batch.size();
            if (!reader.Extract(batch, u"", destination, &failedInBatch)) failed = first + failedInBatch;
            if (mapped) package.Release(source.fileOffset + low, high - low);
            first = last;
        }
    }
    if (failed < entries.size()) {
        std::string path = WideToUtf8(entries[failed].path);
        if (!path.empty() && path[0] == '\\') path.erase(0, 1);
        path = target + path;
        for (char& c : path)
            if (c == '\\') c = '/';
        return Fail("cannot write '" + path + "'" + (errno ? std::string(": ") + std::strerror(errno) : ""));
    }
    return 0;
}

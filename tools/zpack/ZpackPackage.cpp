// zpack package DIR -o FILE [--codepage CP]
// Writes the package block of a directory tree. The block goes to a
// temporary file beside FILE that is renamed only once it is complete, so a
// failure leaves no output behind.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Commands.h"
#include "TreePacker.h"
#include "ZpackOptions.h"

namespace {

// Passes the packer's output to a stdio stream and remembers the first write error, so CmdPackage
// can name the cause after PackTree has failed.
class FileSink : public PackageSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool Write(const void* data, size_t size) override {
        if (std::fwrite(data, 1, size, file_) == size) return true;
        // Only the first error is kept; a short write that leaves errno at 0 is recorded as EIO.
        if (error_ == 0) error_ = errno != 0 ? errno : EIO;
        return false;
    }
    int Error() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
};

// The temporary file's path for the signal handler: an interrupted run
// leaves no half-written file either.
char g_pendingTemp[4096];

// Signal handler: removes the pending temporary file, restores the default action and raises the
// same signal again, so the process still ends as that signal would end it.
extern "C" void RemoveTempAndDie(int sig) {
    if (g_pendingTemp[0]) unlink(g_pendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

// The temporary file: removed unless Commit renamed it into place.
class TempOutput {
public:
    // path_ is only non-empty while the output is uncommitted, so after a successful Commit the
    // renamed file is left alone; the handlers are reset first.
    ~TempOutput() {
        if (file_) std::fclose(file_);
        Forget();
        if (!path_.empty()) unlink(path_.c_str());
    }

    bool Create(const std::string& target, std::string& error) {
        // mkstemp fills in the six X's in place, so the temporary file sits in FILE's own
        // directory and the later rename stays on one file system.
        path_ = target + ".tmp-XXXXXX";
        int fd = mkstemp(&path_[0]);
        if (fd < 0) {
            error = "cannot create '" + target + "': " + std::strerror(errno);
            path_.clear();
            return false;
        }
        // mkstemp creates the file with mode 0600; this gives it the mode a plain create would,
        // e.g. umask 022 yields 0644.
        fchmod(fd, 0666 & ~CurrentUmask());
        file_ = fdopen(fd, "wb");
        if (!file_) {
            error = "cannot create '" + target + "': " + std::strerror(errno);
            // path_ stays set, so the destructor still unlinks the empty file.
            close(fd);
            return false;
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        // A path too long for the fixed buffer is not registered, so an interrupt then leaves that
        // temporary file behind; the copy takes the terminating NUL too.
        if (path_.size() < sizeof g_pendingTemp) {
            std::memcpy(g_pendingTemp, path_.c_str(), path_.size() + 1);
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, RemoveTempAndDie);
        }
        return true;
    }

    std::FILE* File() const { return file_; }

    // file_ is cleared before fclose so the destructor never closes it twice; on either failure
    // path_ stays set and the destructor removes the temporary file.
    bool Commit(const std::string& target, std::string& error) {
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0) {
            error = "cannot write '" + target + "': " + std::strerror(errno);
            return false;
        }
        if (std::rename(path_.c_str(), target.c_str()) != 0) {
            error = "cannot write '" + target + "': " + std::strerror(errno);
            return false;
        }
        Forget();
        path_.clear();
        return true;
    }

private:
    static void Forget() {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        g_pendingTemp[0] = '\0';
    }

    // The mask can only be read by setting it, so the old value is put straight back.
    static mode_t CurrentUmask() {
        mode_t mask = umask(0);
        umask(mask);
        return mask;
    }

    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace

// Parses DIR and -o/--output (either form, in any order with --codepage), packs DIR into a
// temporary file and renames it to FILE only after every byte is written.
int CmdPackage(int argc, char** argv) {
    const char* dir = nullptr;
    const char* output = nullptr;
    TreePackOptions options;
    for (int i = 0; i < argc;) {
        const char* value = nullptr;
        if (TakeOption(argc, argv, i, "-o", value) || TakeOption(argc, argv, i, "--output", value)) {
            if (!value) return UsageFail("-o needs a file name");
            output = value;
        } else if (TakeOption(argc, argv, i, "--codepage", value)) {
            if (!ParseCodePage(value, options.codePage))
                return UsageFail(std::string("--codepage takes ") + CodePageList() + ", not '" + (value ? value : "") + "'");
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return UsageFail(std::string("package: unknown option '") + argv[i] + "'");
        } else if (!dir) {
            dir = argv[i++];
        } else {
            return UsageFail(std::string("package: unexpected argument '") + argv[i] + "'");
        }
    }
    if (!dir || !output) return UsageFail("usage: zpack package DIR -o FILE [--codepage CP]");

    std::string error;
    TempOutput temp;
    if (!temp.Create(output, error)) return Fail(error);
    struct stat st;
    // The temporary file's device and inode go into the pack options; if fstat fails they keep
    // their defaults.
    if (fstat(fileno(temp.File()), &st) == 0) {
        options.skipDevice = st.st_dev;
        options.skipInode = st.st_ino;
    }
    FileSink sink(temp.File());
    if (!PackTree(dir, options, sink, error)) {
        // A write error is reported with the sink's saved errno in place of PackTree's own
        // message.
        if (sink.Error() != 0) error = std::string("cannot write '") + output + "': " + std::strerror(sink.Error());
        return Fail(error);
    }
    if (!temp.Commit(output, error)) return Fail(error);
    return 0;
}

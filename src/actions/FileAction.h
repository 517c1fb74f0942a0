#pragma once
// <File>: copies one file, or a whole directory, into place.
//
//   Attribute   Kind                      Absent       Meaning
//   "Dest"      text, required, not empty parse fails  target file; or target directory ending in "\*"
//   "Src"       text, required, not empty parse fails  source file; or source directory ending in "\*" or "\"
//   "Register"  bool                      false        run the copied file's COM self-registration
//   "CmpVer"    bool                      false        keep a target whose version is higher
//   "os"        text                      no condition "os64": only on 64-bit Windows, as a native 64-bit file
//
// Description template "File", placeholders $[src] and $[dest]; the flags
// 'Register="True"' and 'CmpVer="True"' are appended when set.
#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "package/PackageContent.h"
#include "text/EncodedString.h"

class FileAction : public SetupAction {
public:
    explicit FileAction(ScriptNode* node);
    ~FileAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    ResultCode Execute(const SetupContext& context) override;
    // Execute with the installer's package: a source that is a file or a
    // directory of `package` is written straight from it to the target
    // (see PackageContent), with the same version comparison, handling of
    // targets in use and results as a copy from the disk. Without a package
    // (null) every source is read from the disk.
    ResultCode ExecuteWith(const PackageContent* package);
    // The files Execute writes: the package's entries, or the files on the
    // disk below a directory source, or the one file, with their sizes;
    // nothing for a source that is not there or an element for 64-bit
    // Windows elsewhere.
    void PlanWrites(const SetupContext& context, std::vector<PlannedWrite>& out) override;
    void PlanWritesWith(const PackageContent* package, std::vector<PlannedWrite>& out);

    const EncodedString& Source() const { return source_; }
    const EncodedString& Destination() const { return destination_; }
    bool Register() const { return register_; }
    bool CompareVersions() const { return compareVersions_; }
    const EncodedString& Os() const { return os_; }

protected:
    ResultCode ParseAttributes() override;

private:
    ResultCode CopyDirectory(const PackageContent* package, const std::u16string& relativeDir);
    ResultCode CopyOneFile(const PackageContent* package, const PackageEntry* entry, bool native64);
    // The source and the destination of a directory copy, the stars taken
    // off as the script writes them.
    void DirectoryPaths(std::u16string& source, std::u16string& destination) const;

    EncodedString source_;
    EncodedString destination_;
    bool register_;
    bool compareVersions_;
    EncodedString os_;
    FsRedirectionOff redirectionOff_;  // last: off for the action's whole life
};

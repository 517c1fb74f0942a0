#include "actions/FileAction.h"

#include "script/AttributeReader.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "actions/FileActionsCommon.h"
#include "actions/SetupContext.h"
#include "package/PackageFormat.h"
#include "sysutil/DirectoryUtils.h"
#include "sysutil/ChangeJournal.h"
#include "sysutil/FileUndo.h"
#include "sysutil/Handles.h"
#include "sysutil/FileUtils.h"

namespace {

// An entry of a compressed package, read frame by frame.
class EntryPieces : public PieceSource {
public:
    EntryPieces(const PackageContent& package, const PackageEntry& entry) : package_(package), entry_(entry) {}
    bool Pieces(const std::function<bool(const uint8_t*, size_t)>& piece) const override {
        return package_.ReadEntry(entry_, piece);
    }

private:
    const PackageContent& package_;
    const PackageEntry& entry_;
};

// Writes a file entry of the package to `target`, straight from where its
// bytes lie (or are decompressed).
ResultCode WriteEntryReplacing(const PackageContent& package, const PackageEntry& entry, const char16_t* target,
                               bool compareVersions) {
    if (const uint8_t* bytes = package.EntryBytes(entry))
        return WriteBytesReplacing(bytes, entry.size, target, compareVersions);
    return WritePiecesReplacing(EntryPieces(package, entry), target, compareVersions);
}

// Where a file element's source lies: in the package (one of its files or
// directories) or, kind None, on the disk; `directory` for a directory copy
// ('dir\*' or 'dir\').
struct SourcePlace {
    PackageContent::SourceKind kind = PackageContent::SourceKind::None;
    const PackageEntry* entry = nullptr;  // the package's file
    std::u16string relativeDir;           // the package's directory
    bool directory = false;
};

SourcePlace PlaceOfSource(const PackageContent* package, const std::u16string& source) {
    SourcePlace place;
    if (package) place.kind = package->ClassifyFileSource(source, place.entry, place.relativeDir);
    place.directory = !source.empty() && (source.back() == u'*' || source.back() == u'\\');
    return place;
}

}  // namespace

FileAction::FileAction(ScriptNode* node)
    : SetupAction(node), register_(false), compareVersions_(false) {}

FileAction::~FileAction() {}

ResultCode FileAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "File");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Dest", destination_);
    if (rc == RESULT_OK) rc = reader.Text("Src", source_);
    if (rc == RESULT_OK) rc = reader.Text("os", os_);
    register_ = reader.Bool("Register") != 0;
    compareVersions_ = reader.Bool("CmpVer") != 0;
    return rc;
}

ResultCode FileAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    rc = DescribeFromTemplate(descriptions, "File", out,
                                         {{u"$[src]", source_}, {u"$[dest]", destination_}});
    if (rc != RESULT_OK) return rc;
    if (register_) out.AppendWide(u"Register=\"True\"");
    if (compareVersions_) out.AppendWide(u"CmpVer=\"True\"");
    return RESULT_OK;
}

ResultCode FileAction::Execute(const SetupContext& context) {
    return ExecuteWith(context.package);
}

ResultCode FileAction::ExecuteWith(const PackageContent* package) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;

    bool native64 = false;
    if (fileaction::IsFor64BitOnly(os_)) {
        if (!IsWindows64()) return RESULT_OK;
        native64 = true;
    }

    const SourcePlace place = PlaceOfSource(package, source_.WideString());
    if (place.directory) {
        return CopyDirectory(place.kind == PackageContent::SourceKind::Directory ? package : nullptr,
                             place.relativeDir);
    }
    return CopyOneFile(place.kind == PackageContent::SourceKind::File ? package : nullptr, place.entry, native64);
}

void FileAction::DirectoryPaths(std::u16string& source, std::u16string& destination) const {
    // The script writes a directory copy as 'dir\*' on both sides; without
    // the stars both name the directories themselves. Working on copies
    // keeps the element's values as written, so a repeated run strips the
    // same characters again and no more.
    source = source_.WideString();
    destination = destination_.WideString();
    if (!source.empty() && source.back() == u'*') {
        source.pop_back();
        if (!destination.empty()) destination.pop_back();
    }
}

void FileAction::PlanWrites(const SetupContext& context, std::vector<PlannedWrite>& out) {
    PlanWritesWith(context.package, out);
}

namespace {

// The files below the disk directory `source` (ending in a backslash) as
// they land below `target` (ending in one too).
void PlanDiskTree(const std::u16string& source, const std::u16string& target, std::vector<PlannedWrite>& out) {
    WIN32_FIND_DATAW entry;
    FindHandle listing(FindFirstFileW(reinterpret_cast<const wchar_t*>((source + u"*").c_str()), &entry));
    if (!listing) return;
    do {
        const std::u16string name(reinterpret_cast<const char16_t*>(entry.cFileName));
        if (name == u"." || name == u"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            PlanDiskTree(source + name + u"\\", target + name + u"\\", out);
        } else {
            out.push_back({target + name, (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
        }
    } while (FindNextFileW(listing.Get(), &entry));
}

}  // namespace

void FileAction::PlanWritesWith(const PackageContent* package, std::vector<PlannedWrite>& out) {
    if (Parse(0) != RESULT_OK) return;
    if (fileaction::IsFor64BitOnly(os_) && !IsWindows64()) return;

    const std::u16string& source = source_.WideString();
    const SourcePlace place = PlaceOfSource(package, source);
    if (place.directory) {
        std::u16string sourceDir;
        std::u16string destination;
        DirectoryPaths(sourceDir, destination);
        const std::u16string targetDir = NormalizeDirPath(destination);
        if (place.kind != PackageContent::SourceKind::Directory) {
            if (IsDirectory(sourceDir.c_str())) PlanDiskTree(NormalizeDirPath(sourceDir), targetDir, out);
            return;
        }
        std::vector<std::pair<const PackageEntry*, std::u16string>> below;
        package->EntriesBelow(place.relativeDir, below);
        for (const auto& item : below) {
            if ((item.first->flags & PACKAGE_FLAG_DIRECTORY) == 0) out.push_back({targetDir + item.second, item.first->size});
        }
        return;
    }
    if (place.kind == PackageContent::SourceKind::File && place.entry) {
        out.push_back({destination_.WideString(), place.entry->size});
        return;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(reinterpret_cast<const wchar_t*>(source.c_str()), GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        out.push_back({destination_.WideString(), (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    }
}

ResultCode FileAction::CopyDirectory(const PackageContent* package, const std::u16string& relativeDir) {
    std::u16string source;
    std::u16string destination;
    DirectoryPaths(source, destination);

    if (!IsDirectory(destination.c_str())) {
        // Passed as a directory, so that a name such as 'App 1.0' is made
        // in full rather than taken for a file.
        std::u16string directory = destination;
        if (directory.empty() || directory.back() != u'\\') directory.push_back(u'\\');
        ResultCode rc = CreateDirectoryTree(directory.c_str());
        if (rc != RESULT_OK) return rc;
    }
    if (!package) {
        // In a transaction the files below the source are saved with one
        // flush first, as the package's are below.
        if (ActiveChangeJournal() != nullptr && IsDirectory(source.c_str())) {
            std::vector<PlannedWrite> writes;
            PlanDiskTree(NormalizeDirPath(source), NormalizeDirPath(destination), writes);
            std::vector<std::u16string> targets;
            for (const PlannedWrite& write : writes) targets.push_back(write.target);
            const ResultCode saved = SaveFilesBeforeChange(targets);
            if (saved != RESULT_OK) return saved;
        }
        return CopyDirectoryTree(source.c_str(), destination.c_str());
    }

    // As CopyDirectoryTree copies the directory from the disk: every
    // subdirectory made (in full, whatever dots it holds), every file
    // replaced without version comparison, the first failure the result.
    const std::u16string targetDir = NormalizeDirPath(destination);
    std::vector<std::pair<const PackageEntry*, std::u16string>> below;
    package->EntriesBelow(relativeDir, below);
    // Every target is saved with one flush before the first is written;
    // the writes below then find them saved.
    std::vector<std::u16string> targets;
    for (const auto& item : below) {
        if ((item.first->flags & PACKAGE_FLAG_DIRECTORY) == 0) targets.push_back(targetDir + item.second);
    }
    ResultCode saved = SaveFilesBeforeChange(targets);
    if (saved != RESULT_OK) return saved;
    std::u16string made;
    for (const auto& item : below) {
        const std::u16string& path = item.second;
        const size_t slash = path.find_last_of(u'\\');
        if (slash != std::u16string::npos && path.substr(0, slash + 1) != made) {
            made = path.substr(0, slash + 1);
            ResultCode rc = CreateDirectoryTree((targetDir + made).c_str());
            if (rc != RESULT_OK) return rc;
        }
        if (item.first->flags & PACKAGE_FLAG_DIRECTORY) continue;
        ResultCode rc = WriteEntryReplacing(*package, *item.first, (targetDir + path).c_str(), false);
        if (rc != RESULT_OK) return rc;
    }
    return RESULT_OK;
}

ResultCode FileAction::CopyOneFile(const PackageContent* package, const PackageEntry* entry,
                                   bool native64) {
    // The target's directory: the destination without its last component.
    std::wstring parent(fileaction::Wide(destination_));
    if (!PathRemoveFileSpecW(&parent[0])) return ERR_BAD_DATA;
    parent.resize(std::wcslen(parent.c_str()));
    if (parent.empty()) return ERR_BAD_DATA;  // 'a.dll': no directory part at all
    if (parent.back() != L'\\') parent.push_back(L'\\');

    std::u16string directory(reinterpret_cast<const char16_t*>(parent.c_str()), parent.size());
    ResultCode rc = CreateDirectoryTree(directory.c_str());
    if (rc != RESULT_OK) return rc;

    // A registered server that this copy replaces is registered again once
    // an undo has put it back: saved before the file itself.
    const DWORD existing = GetFileAttributesW(fileaction::Wide(destination_));
    if (register_ && existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
        rc = SaveServerRegistration(destination_.Wide(), native64, true);
        if (rc != RESULT_OK) return rc;
    }

    rc = package && entry
             ? WriteEntryReplacing(*package, *entry, destination_.Wide(), compareVersions_)
             : CopyFileReplacing(source_.Wide(), destination_.Wide(), compareVersions_);
    if (rc != RESULT_OK) return rc;

    if (!register_) return RESULT_OK;
    rc = SaveServerRegistration(destination_.Wide(), native64, false);
    if (rc != RESULT_OK) return rc;
    return RegisterServer(destination_.Wide(), native64, true);
}

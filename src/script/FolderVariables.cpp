// The built-in folder variables: where the product goes and what the
// running system looks like, defined in both tables before the script's own
// values are resolved.
#include "script/FolderVariables.h"

#include <cstring>

#include "script/SetupScript.h"
#include "script/VariableTable.h"
#include "text/NumberText.h"
#include "text/CodePage.h"

namespace {

// Switches WOW64 file-system redirection off for its lifetime.
class RedirectionOff {
public:
    // Turning redirection off here and back on in the destructor ties it to the scope, so every
    // early return from the 64-bit branch still switches it back.
    explicit RedirectionOff(FolderProvider& provider) : provider_(provider) {
        provider_.SetFsRedirection(true);
    }
    ~RedirectionOff() { provider_.SetFsRedirection(false); }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    FolderProvider& provider_;
};

}  // namespace

ResultCode QueryFolderPath(FolderProvider& provider, int folder, uint32_t codePage,
                           EncodedString& out) {
    std::u16string path;
    ResultCode rc = provider.FolderPath(folder, path);
    if (rc != RESULT_OK) return rc;
    out.AssignWide(path);
    // The path is set from UTF-16 and then converted to codePage; when that fails, out is reset
    // rather than left half converted.
    if (!out.Reencode(codePage)) {
        out = EncodedString();
        return static_cast<ResultCode>(-1);
    }
    return RESULT_OK;
}

bool ParentFolderOf(EncodedString& path) {
    size_t ansiLength = std::strlen(path.Ansi());
    if (ansiLength < 1 || ansiLength > 259) return false;
    // Cut on the UTF-16 form: in a double-byte code page a backslash byte
    // may be the second half of a character.
    std::u16string wide = path.WideString();
    // One trailing backslash is dropped first, so "C:\A\B\" and "C:\A\B" both give "C:\A\"; a bare
    // "C:\" becomes "C:", has no backslash left, and fails.
    if (!wide.empty() && wide.back() == u'\\') wide.pop_back();
    size_t slash = wide.rfind(u'\\');
    if (slash == std::u16string::npos) return false;
    // The backslash is kept: in "C:\Users\Public\Desktop" it sits at index 15, so resizing to 16
    // gives "C:\Users\Public\".
    wide.resize(slash + 1);
    path = EncodedString::FromWide(wide.c_str(), path.CodePage());
    return true;
}

// definitions_ is written before values_, so a failure in the second call leaves the name set in
// definitions_ only.
ResultCode SetupScript::DefineBoth(const char* name, const char* value) {
    ResultCode rc = SetVariable(definitions_, name, value);
    if (rc != RESULT_OK) return rc;
    return SetVariable(values_, name, value);
}

ResultCode SetupScript::DefineBoth(const char* name, const EncodedString& value) {
    return DefineBoth(name, value.Encoded());
}

bool SetupScript::SetFolderVariables(const char* extractionDir) {
    if (!extractionDir || !*extractionDir) return false;
    EncodedString directory;
    directory.AssignAnsi(extractionDir);
    if (directory.IsEmpty()) return false;
    return SetFolderVariablesWide(directory.Wide());
}

bool SetupScript::SetFolderVariablesWide(const char16_t* extractionDir) {
    // The first failing variable returns false, and the variables defined before it stay in both
    // tables. Every value is encoded in the script's code page.
    if (!extractionDir || !*extractionDir || !definitions_ || !values_) return false;
    FolderProvider& system = *provider_;
    uint32_t codePage = CodePageOfEncoding(encoding_);
    EncodedString value;

    // Defines `name` from a folder, after the given replacements.
    auto defineFolder = [&](const char* name, int folder, const char16_t* const* replacements,
                            size_t pairs) -> bool {
        value = EncodedString();
        if (QueryFolderPath(system, folder, codePage, value) != RESULT_OK) return false;
        // replacements holds from/to pairs that are applied in order; pairs counts pairs, not
        // entries.
        for (size_t i = 0; i < pairs; ++i) value.Replace(replacements[2 * i], replacements[2 * i + 1]);
        return DefineBoth(name, value) == RESULT_OK;
    };

    // For a 32-bit installer on 64-bit Windows, pf and sys take the x86 folders, like pf32 and
    // sys32. pf64 and sys64 are queried folders with the 32-bit name swapped, e.g. "C:\Program
    // Files (x86)" becomes "C:\Program Files".
    if (system.IsWindows64()) {
        // The 32-bit views, and the native folders recovered from them.
        static const char16_t* const kPf64[] = {u"Program Files (x86)", u"Program Files"};
        static const char16_t* const kSys32[] = {u"System32", u"SysWow64", u"system32", u"SysWow64"};
        static const char16_t* const kSys64[] = {u"SysWow64", u"System32"};
        // Redirection stays off only while these six are queried, and it is back on before win and
        // the rest.
        RedirectionOff redirection(system);
        if (!defineFolder("pf32", FOLDER_PROGRAM_FILESX86, nullptr, 0) ||
            !defineFolder("pf", FOLDER_PROGRAM_FILESX86, nullptr, 0) ||
            !defineFolder("pf64", FOLDER_PROGRAM_FILES, kPf64, 1) ||
            !defineFolder("sys32", FOLDER_SYSTEMX86, kSys32, 2) ||
            !defineFolder("sys", FOLDER_SYSTEMX86, kSys32, 2) ||
            !defineFolder("sys64", FOLDER_SYSTEM, kSys64, 1))
            return false;
    } else {
        if (!defineFolder("pf32", FOLDER_PROGRAM_FILES, nullptr, 0) ||
            !defineFolder("pf", FOLDER_PROGRAM_FILES, nullptr, 0) ||
            !defineFolder("pf64", FOLDER_PROGRAM_FILES, nullptr, 0) ||
            !defineFolder("sys32", FOLDER_SYSTEM, nullptr, 0) ||
            !defineFolder("sys", FOLDER_SYSTEM, nullptr, 0) ||
            !defineFolder("sys64", FOLDER_SYSTEM, nullptr, 0))
            return false;
    }

    if (!defineFolder("win", FOLDER_WINDOWS, nullptr, 0) ||
        !defineFolder("userappdata", FOLDER_APPDATA, nullptr, 0) ||
        !defineFolder("commonappdata", FOLDER_COMMON_APPDATA, nullptr, 0))
        return false;

    // usercommon is the parent of the all-users desktop. It is encoded again because
    // ParentFolderOf rebuilds the text from UTF-16, so the stored value is in codePage.
    value = EncodedString();
    if (QueryFolderPath(system, FOLDER_COMMON_DESKTOPDIRECTORY, codePage, value) != RESULT_OK ||
        !ParentFolderOf(value) || !value.Reencode(codePage) ||
        DefineBoth("usercommon", value) != RESULT_OK)
        return false;

    if (!defineFolder("userprograms", FOLDER_PROGRAMS, nullptr, 0) ||
        !defineFolder("commonprograms", FOLDER_COMMON_PROGRAMS, nullptr, 0))
        return false;

    // srcroot is the extraction directory as given and srcexe is the running program; an empty
    // encoding of either counts as a failure.
    value = EncodedString::FromWide(extractionDir, codePage);
    if (value.IsEmpty() || DefineBoth("srcroot", value) != RESULT_OK) return false;

    if (!defineFolder("userdesktop", FOLDER_DESKTOP, nullptr, 0) ||
        !defineFolder("commondesktop", FOLDER_COMMON_DESKTOPDIRECTORY, nullptr, 0))
        return false;

    std::u16string program;
    if (system.ProgramPath(program) != RESULT_OK) return false;
    value = EncodedString::FromWide(program.c_str(), codePage);
    if (value.IsEmpty() || DefineBoth("srcexe", value) != RESULT_OK) return false;

    // Where a per-user installation goes: the user's own program folder.
    if (!defineFolder("localprograms", FOLDER_USER_PROGRAM_FILES, nullptr, 0)) return false;

    char number[12];
    // language, defined last, is language_ written as signed decimal text.
    SignedDecimalText(language_, number);
    return DefineBoth("language", number) == RESULT_OK;
}

#pragma once
// SetupScript: the setup script in memory. Load reads and parses the file
// and gathers its variables as written (the definitions table);
// SetFolderVariables adds the built-in folder variables; Resolve expands
// every $(name), parses the result (the resolved document) and fills the
// values table, from which every caller reads. Values, sections and texts
// are answered only after Resolve.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RefObject.h"
#include "ResultCode.h"
#include "script/FolderProvider.h"
#include "script/ScriptLanguage.h"
#include "script/ScriptNode.h"
#include "script/VariableExpansion.h"
#include "script/XmlDocument.h"
#include "text/EncodedString.h"

// Reads a whole file (path in the ANSI code page). A missing file gives 2;
// other failures the system's code.
ResultCode ReadWholeFile(const char* path, std::string& bytes);
// The same with a UTF-16 path of any length, so that a path the ANSI code
// page cannot hold (a Chinese user name on an English system) is read too.
ResultCode ReadWholeFileWide(const char16_t* path, std::string& bytes);

class SetupScript : public RefObject {
public:
    // Folder values and the system language come from SystemFolders().
    SetupScript();
    // ... or from `provider`, which must outlive the script.
    explicit SetupScript(FolderProvider* provider);
    ~SetupScript() override;

    // Defines the built-in folder variables in both tables; `extractionDir`
    // (ANSI, ending in a backslash) becomes srcroot. False when the text is
    // empty, no script is loaded or a step fails; the variables defined so
    // far stay.
    virtual bool SetFolderVariables(const char* extractionDir);
    // The same from the UTF-16 form of the directory, which holds any
    // character (the ANSI form may not).
    bool SetFolderVariablesWide(const char16_t* extractionDir);

    // Frees everything; the encoding becomes -1 and the language is
    // detected again.
    void Reset();

    // Reset, read the file, drop a byte-order mark, parse and tabulate.
    // 2 for a missing file, ERR_XML_PARSE, ERR_BAD_DATA (no declaration, or
    // an encoding other than utf-8, gbk, gb2312, gb18030),
    // ERR_INVALID_PARAMETER (no Config).
    ResultCode Load(const char* path);
    // The same with a UTF-16 path (ReadWholeFileWide).
    ResultCode LoadWide(const char16_t* path);
    // The same from bytes already in memory.
    ResultCode LoadFromMemory(const char* bytes, size_t count);

    // Gives `name` the value `value` for every later Resolve, over the
    // script's own definition (SetupInfo, CustomInfo) and a folder
    // variable's: a run that chose its install directory defines
    // InstallDir, and every $(InstallDir) of the script expands to it. The
    // value is taken as it is written in the script (a $(name) in it is
    // expanded too). Load and Reset forget what was defined.
    // ERR_INVALID_PARAMETER for an empty name or value, or a value that the script's
    // encoding cannot hold, ERR_BAD_DATA before a script is loaded.
    ResultCode DefineValue(const char* name, const EncodedString& value);

    // Expands the script text, parses it as the resolved document and
    // fills the values table. ERR_BAD_DATA (no script, unterminated or
    // undefined reference, a name too long, an endless chain),
    // ERR_BUFFER_TOO_SMALL, ERR_OUT_OF_MEMORY, or the XML layer's code.
    ResultCode Resolve();

    // The value as UTF-16. ERR_NOT_FOUND (output untouched) when missing.
    ResultCode GetString(const char* name, EncodedString& out) const;
    // The value read as "%d" reads it; `def` when missing or not a number.
    int GetInt(const char* name, int def) const;
    // 1 for exactly "true", 0 for any other value, `def` when missing.
    int GetBool(const char* name, int def) const;

    // The first child of Config (resolved) named `element` (any when null)
    // whose name attribute equals `name` (any when null), as a node tree
    // the caller owns. Null before Resolve, when nothing matches, or when
    // Config has more than 128 children.
    std::unique_ptr<ScriptNode> FindSection(const char* element, const char* name) const;

    int Encoding() const { return encoding_; }
    // The system language as a code (the $(language) variable).
    int Language() const { return language_; }
    // The language element the script's texts are taken from, chosen when
    // it is loaded among the languages it writes (ChooseTextLanguage);
    // "en_us" before.
    const std::string& TextLanguage() const { return textLanguage_; }
    FolderProvider& Provider() const { return *provider_; }
    const std::string& ScriptBytes() const { return bytes_; }
    XmlNode SourceDocument() const { return source_; }
    XmlNode ResolvedDocument() const { return resolved_; }
    XmlNode DefinitionsTable() const { return definitions_; }
    XmlNode ValuesTable() const { return values_; }
    // How the last Resolve went (what stopped it, if anything).
    const ExpansionReport& LastExpansion() const { return expansion_; }

private:
    // Frees the text and every document (the destructor's part of Reset).
    void FreeDocuments();

    ResultCode DefineBoth(const char* name, const EncodedString& value);
    ResultCode DefineBoth(const char* name, const char* value);

    // Sets the values DefineValue gave in `table`.
    ResultCode ApplyDefinedValues(XmlNode table) const;

    FolderProvider* provider_;
    // Name and value (in the script's encoding) of each DefineValue, in
    // order; a name given again replaces its value.
    std::vector<std::pair<std::string, std::string>> defined_;
    std::string bytes_;
    XmlNode source_;
    XmlNode resolved_;
    XmlNode definitions_;
    XmlNode values_;
    int encoding_;
    int language_;
    std::string textLanguage_;
    ExpansionReport expansion_;
};

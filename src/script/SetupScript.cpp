/*
 * Holds one setup script from load to resolution. LoadFromMemory copies the bytes, parses them as
 * the source document and fills the definitions table from selected Config sections. Resolve
 * expands references into the resolved document and fills the values table, which the getters
 * read; FindSection reads the resolved document. DefineValue records overrides in defined_, which
 * ApplyDefinedValues writes into a table after the script's own variables so that they win.
 * DefineValue and Resolve refuse to work until a script with text has been loaded.
 */
#include "script/SetupScript.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/OutOfMemory.h"
#include "script/DecimalText.h"
#include "script/VariableTable.h"

namespace {

// Config may hold at most this many sections for FindSection to look.
constexpr uint32_t kMaxSections = 128;

// The handle is nulled after freeing, so FreeDocuments can run from Reset and again from the
// destructor without freeing a document twice.
void FreeDocument(XmlNode& document) {
    if (document) XmlFreeDocument(document);
    document = nullptr;
}

}  // namespace

SetupScript::SetupScript() : SetupScript(&SystemFolders()) {}

// provider_ is declared before language_, so the language is read from the provider actually
// chosen, which is SystemFolders() when `provider` is null.
SetupScript::SetupScript(FolderProvider* provider)
    : provider_(provider ? provider : &SystemFolders()),
      source_(nullptr),
      resolved_(nullptr),
      definitions_(nullptr),
      values_(nullptr),
      encoding_(XML_ENCODING_OTHER),
      language_(LanguageCodeOfLangId(provider_->SystemDefaultLangId())),
      textLanguage_("en_us") {}

// The destructor only frees: the folder provider may be gone by the time a
// script is destroyed, and asking it for the language is no part of freeing.
SetupScript::~SetupScript() { FreeDocuments(); }

void SetupScript::FreeDocuments() {
    std::string().swap(bytes_);
    FreeDocument(source_);
    FreeDocument(resolved_);
    FreeDocument(definitions_);
    FreeDocument(values_);
}

void SetupScript::Reset() {
    FreeDocuments();
    // defined_ is cleared here, so overrides from DefineValue never carry over into the next Load.
    defined_.clear();
    textLanguage_ = "en_us";
    language_ = LanguageCodeOfLangId(provider_->SystemDefaultLangId());
    encoding_ = XML_ENCODING_OTHER;
    expansion_ = ExpansionReport();
}

ResultCode SetupScript::Load(const char* path) {
    // Resetting before the read leaves the object empty when the file cannot be read;
    // LoadFromMemory resets once more before copying.
    Reset();
    std::string bytes;
    ResultCode rc = ReadWholeFile(path, bytes);
    if (rc != RESULT_OK) return rc;
    return LoadFromMemory(bytes.data(), bytes.size());
}

ResultCode SetupScript::LoadWide(const char16_t* path) {
    Reset();
    std::string bytes;
    ResultCode rc = ReadWholeFileWide(path, bytes);
    if (rc != RESULT_OK) return rc;
    return LoadFromMemory(bytes.data(), bytes.size());
}

ResultCode SetupScript::LoadFromMemory(const char* bytes, size_t count) {
    Reset();
    if (!bytes && count) return ERR_INVALID_PARAMETER;
    ZS_TRY_ALLOCATION {
        // A UTF-8 byte-order mark, or the two bytes FE FF, are not part of
        // the text the parser sees.
        if (count >= 3 && !std::memcmp(bytes, "\xEF\xBB\xBF", 3)) {
            bytes += 3;
            count -= 3;
        } else if (count >= 2 && !std::memcmp(bytes, "\xFE\xFF", 2)) {
            bytes += 2;
            count -= 2;
        }
        bytes_.assign(bytes ? bytes : "", count);
    } ZS_ON_OUT_OF_MEMORY {
        return ERR_OUT_OF_MEMORY;
    }

    // The parse runs on the owned copy in bytes_, not on the caller's buffer.
    ResultCode rc = XmlParse(bytes_.data(), bytes_.size(), &source_);
    if (rc != RESULT_OK) return rc;
    rc = XmlGetEncoding(source_, &encoding_);
    if (rc != RESULT_OK) return rc;
    // The tables are written in the script's encoding, which must have a
    // name: a script in any other encoding is refused here.
    if (encoding_ == XML_ENCODING_OTHER) return ERR_BAD_DATA;
    rc = XmlCreateDocument(encoding_, &definitions_);
    if (rc != RESULT_OK) return rc;
    rc = XmlCreateDocument(encoding_, &values_);
    if (rc != RESULT_OK) return rc;

    XmlNode config = nullptr;
    rc = XmlFindChild(source_, "Config", &config);
    if (rc != RESULT_OK) return rc;
    uint32_t count32 = 0;
    rc = XmlGetChildElements(config, nullptr, &count32);  // no Config: invalid parameter
    if (rc != RESULT_OK) return rc;
    std::vector<XmlNode> sections(count32);
    if (count32) {
        rc = XmlGetChildElements(config, sections.data(), &count32);
        if (rc != RESULT_OK) return rc;
    }

    // The texts are shown in the language the script writes that suits
    // the user best.
    ZS_TRY_ALLOCATION {
        std::vector<std::string> written;
        WrittenLanguages(source_, written);
        textLanguage_ = ChooseTextLanguage(LanguageNameOfLangId(provider_->UserInterfaceLangId()), written);
    } ZS_ON_OUT_OF_MEMORY {
        return ERR_OUT_OF_MEMORY;
    }

    // Every definition is kept, in document order: a name defined twice is
    // present twice until Resolve settles on the last one.
    ResultCode last = RESULT_OK;
    // Only SetupInfo and CustomInfo (plain) and CustomString and ActionDescString (localized)
    // sections are read. For localized ones, EntryValue gets textLanguage_, which was chosen from
    // the user interface language; language_, by contrast, comes from the system default language.
    for (XmlNode section : sections) {
        const char* kind = "";
        XmlGetName(section, &kind);
        bool plain = !std::strcmp(kind, "SetupInfo") || !std::strcmp(kind, "CustomInfo");
        bool localized =
            !std::strcmp(kind, "CustomString") || !std::strcmp(kind, "ActionDescString");
        if (!plain && !localized) continue;
        uint32_t n = 0;
        if (XmlGetChildElements(section, nullptr, &n) != RESULT_OK || n == 0) continue;
        std::vector<XmlNode> entries(n);
        if (XmlGetChildElements(section, entries.data(), &n) != RESULT_OK) continue;
        for (XmlNode entry : entries) {
            const char* name = "";
            XmlGetName(entry, &name);
            const char* text = nullptr;
            if (EntryValue(entry, localized, textLanguage_.c_str(), text))
                last = XmlAddChild(definitions_, name, text, nullptr);
        }
    }
    // The result is that of the last XmlAddChild, or RESULT_OK when no entry was added.
    return last;
}

ResultCode SetupScript::Resolve() {
    FreeDocument(resolved_);
    expansion_ = ExpansionReport();
    // Empty text means no script has been loaded, including one loaded from zero bytes.
    if (bytes_.empty()) return ERR_BAD_DATA;

    // The last definition of each name becomes the one substitution uses;
    // a value the run defined stands over the script's.
    ResultCode rc = CollectVariables(source_, definitions_, textLanguage_.c_str());
    if (rc != RESULT_OK) return rc;
    // This runs after CollectVariables, so each defined value is set last and replaces the
    // script's own definition for the expansion below.
    rc = ApplyDefinedValues(definitions_);
    if (rc != RESULT_OK) return rc;

    std::string text;
    rc = ExpandReferences(bytes_.data(), bytes_.size(), definitions_, text, &expansion_);
    if (rc != RESULT_OK) return rc;

    rc = XmlParse(text.data(), text.size(), &resolved_);
    if (rc != RESULT_OK) return rc;
    int encoding = XML_ENCODING_OTHER;
    rc = XmlGetEncoding(resolved_, &encoding);
    if (rc != RESULT_OK) return rc;
    // The values table is filled from the resolved document, so its entries are already expanded;
    // the defined values are applied again so they win there as well.
    rc = CollectVariables(resolved_, values_, textLanguage_.c_str());
    if (rc != RESULT_OK) return rc;
    return ApplyDefinedValues(values_);
}

ResultCode SetupScript::DefineValue(const char* name, const EncodedString& value) {
    if (!name || !*name) return ERR_INVALID_PARAMETER;
    if (bytes_.empty() || !definitions_) return ERR_BAD_DATA;
    EncodedString encoded = value;
    // The value is stored in the script's code page, the same form as the values the script
    // writes, and a value that code page cannot hold is refused.
    if (!encoded.Reencode(CodePageOfEncoding(encoding_))) return ERR_INVALID_PARAMETER;
    ZS_TRY_ALLOCATION {
        for (auto& entry : defined_) {
            if (entry.first == name) {
                entry.second = encoded.Encoded();
                return RESULT_OK;
            }
        }
        defined_.emplace_back(name, encoded.Encoded());
    } ZS_ON_OUT_OF_MEMORY {
        return ERR_OUT_OF_MEMORY;
    }
    return RESULT_OK;
}

ResultCode SetupScript::ApplyDefinedValues(XmlNode table) const {
    // Values are applied in the order they were first defined, and the first failure stops the
    // rest and is returned.
    for (const auto& entry : defined_) {
        const ResultCode rc = SetVariable(table, entry.first.c_str(), entry.second.c_str());
        if (rc != RESULT_OK) return rc;
    }
    return RESULT_OK;
}

ResultCode SetupScript::GetString(const char* name, EncodedString& out) const {
    const char* value = GetVariable(values_, name);
    if (!value) return ERR_NOT_FOUND;
    out = EncodedString::FromText(value, CodePageOfEncoding(encoding_), 65001);
    return RESULT_OK;
}

int SetupScript::GetInt(const char* name, int def) const {
    int number = 0;
    return ReadDecimal(GetVariable(values_, name), number) ? number : def;
}

int SetupScript::GetBool(const char* name, int def) const {
    const char* value = GetVariable(values_, name);
    if (!value) return def;
    // The comparison is exact: "TRUE" gives 0 here, unlike ScriptNode::GetAttributeBool.
    return std::strcmp(value, "true") == 0 ? 1 : 0;
}

std::unique_ptr<ScriptNode> SetupScript::FindSection(const char* element, const char* name) const {
    if (!resolved_) return nullptr;
    XmlNode config = nullptr;
    if (XmlFindChild(resolved_, "Config", &config) != RESULT_OK || !config) return nullptr;
    // At most kMaxSections handles are fetched; `count` passes the capacity in and the loop below
    // walks the count that comes back.
    XmlNode sections[kMaxSections];
    uint32_t count = kMaxSections;
    if (XmlGetChildElements(config, sections, &count) != RESULT_OK) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const char* kind = nullptr;
        // A null `element` or `name` skips that test, so FindSection(nullptr, nullptr) returns the
        // first section.
        if (element && (XmlGetName(sections[i], &kind) != RESULT_OK || std::strcmp(kind, element)))
            continue;
        if (name) {
            // A section without a name attribute never matches a name.
            const char* sectionName = nullptr;
            if (XmlGetAttribute(sections[i], "name", &sectionName) != RESULT_OK ||
                std::strcmp(sectionName, name))
                continue;
        }
        // The node is built without a parent, using the script's encoding and chosen text
        // language; a failed allocation gives nullptr.
        return std::unique_ptr<ScriptNode>(
            new (std::nothrow) ScriptNode(sections[i], encoding_, textLanguage_.c_str(), nullptr));
    }
    return nullptr;
}

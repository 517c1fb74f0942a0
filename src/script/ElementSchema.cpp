/*
 * Holds the table of script element kinds, with each attribute's type, use, default and allowed
 * values, and the checks built on it. Lookups find a row or attribute by exact, case-sensitive
 * name, and the Closest helpers suggest the likely intended name for a misspelt one by edit
 * distance. CheckElement walks a kind's attributes, then the one common to every element, then
 * rules for KillProcess, SetAppTaskScheduler and AddRegister, then unknown attributes. Each
 * finding goes to an optional list, and the first finding with a nonzero code becomes the result,
 * so findings recorded with 0 only warn.
 */
#include "script/ElementSchema.h"

#include <algorithm>
#include <cstring>

#include "script/DecimalText.h"

namespace {

// HKEY_SCOPE: the current user's or the machine's, as the run installs.
const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                              "HKEY_USERS", "HKEY_CURRENT_CONFIG", "HKEY_SCOPE", nullptr};
// Each choice list ends with nullptr, where IsOneOf and ChoicesText stop.
const char* const kValueTypes[] = {"REG_SZ", "REG_DWORD", "REG_BINARY", nullptr};
const char* const kOsValues[] = {"os64", "os32", nullptr};
const char* const kTaskTypes[] = {"Create", "Delete", "Run", "End", nullptr};

// Expands to a row's attribute pointer and its element count, both taken from the same array so
// they cannot drift apart.
#define ATTRS(table) table, sizeof(table) / sizeof(table[0])

// Name may be absent, because ATTR_NOT_EMPTY refuses only an empty value; CheckElement then
// demands a nonzero Pid instead.
const AttributeSchema kKillProcess[] = {
    {"Name", ATTR_PATH, ATTR_NOT_EMPTY, nullptr, nullptr},
    {"Pid", ATTR_INTEGER, ATTR_OPTIONAL, nullptr, nullptr},
};
// Silent and Wait default to "true", so AttributeReader::Bool gives 1 when they are absent.
const AttributeSchema kStartProcess[] = {
    {"Src", ATTR_PATH, ATTR_REQUIRED, nullptr, nullptr},
    {"CmdLine", ATTR_TEXT, ATTR_OPTIONAL, nullptr, nullptr},
    {"Silent", ATTR_BOOL, ATTR_OPTIONAL, "true", nullptr},
    {"Wait", ATTR_BOOL, ATTR_OPTIONAL, "true", nullptr},
};
const AttributeSchema kFile[] = {
    {"Dest", ATTR_PATH, ATTR_REQUIRED, nullptr, nullptr},
    {"Src", ATTR_PATH, ATTR_REQUIRED, nullptr, nullptr},
    {"Register", ATTR_BOOL, ATTR_OPTIONAL, nullptr, nullptr},
    {"CmpVer", ATTR_BOOL, ATTR_OPTIONAL, nullptr, nullptr},
    {"os", ATTR_CHOICE, ATTR_OPTIONAL, nullptr, kOsValues},
};
const AttributeSchema kDelFile[] = {
    {"Src", ATTR_PATH, ATTR_REQUIRED, nullptr, nullptr},
    {"Unregister", ATTR_BOOL, ATTR_OPTIONAL, nullptr, nullptr},
    {"os", ATTR_CHOICE, ATTR_OPTIONAL, nullptr, kOsValues},
};
const AttributeSchema kDelDir[] = {
    {"Src", ATTR_PATH, ATTR_REQUIRED, nullptr, nullptr},
    {"CheckIsEmpty", ATTR_BOOL, ATTR_OPTIONAL, "true", nullptr},
};
const AttributeSchema kCreateShortcut[] = {
    {"RootPath", ATTR_SHORTCUT_FOLDER, ATTR_REQUIRED, nullptr, nullptr},
    {"Name", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
    {"Src", ATTR_PATH, ATTR_REQUIRED, nullptr, nullptr},
    {"SubDirName", ATTR_TEXT, ATTR_OPTIONAL, nullptr, nullptr},
    {"Icon", ATTR_PATH, ATTR_OPTIONAL, nullptr, nullptr},
    {"CmdLine", ATTR_TEXT, ATTR_OPTIONAL, nullptr, nullptr},
    {"Index", ATTR_INTEGER, ATTR_OPTIONAL, nullptr, nullptr},
};
// ValueData is required even when ValueType is missing; its format is checked against REG_DWORD
// and REG_BINARY in CheckElement.
const AttributeSchema kAddRegister[] = {
    {"Root", ATTR_CHOICE, ATTR_REQUIRED, nullptr, kRoots},
    {"SubKey", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
    {"ValueName", ATTR_TEXT, ATTR_OPTIONAL, nullptr, nullptr},
    {"ValueType", ATTR_CHOICE, ATTR_OPTIONAL, nullptr, kValueTypes},
    {"ValueData", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
    {"Key64", ATTR_BOOL, ATTR_OPTIONAL, nullptr, nullptr},
    {"os", ATTR_CHOICE, ATTR_OPTIONAL, nullptr, kOsValues},
};
const AttributeSchema kRunRegFile[] = {
    {"Src", ATTR_PATH, ATTR_REQUIRED, nullptr, nullptr},
    {"Key64", ATTR_BOOL, ATTR_OPTIONAL, nullptr, nullptr},
    {"os", ATTR_CHOICE, ATTR_OPTIONAL, nullptr, kOsValues},
};
const AttributeSchema kDelRegister[] = {
    {"Root", ATTR_CHOICE, ATTR_REQUIRED, nullptr, kRoots},
    {"SubKey", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
    {"ValueName", ATTR_TEXT, ATTR_OPTIONAL, nullptr, nullptr},
    {"Key64", ATTR_BOOL, ATTR_OPTIONAL, nullptr, nullptr},
    {"os", ATTR_CHOICE, ATTR_OPTIONAL, nullptr, kOsValues},
};
const AttributeSchema kTrustedSite[] = {
    {"Url", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
};
const AttributeSchema kRegCertFile[] = {
    {"Src", ATTR_PATH, ATTR_REQUIRED, nullptr, nullptr},
    // Any store name is taken: a name the system does not have is a store
    // of the current user, created when missing.
    {"StoreName", ATTR_TEXT, ATTR_NOT_EMPTY, "MY", nullptr},
};
const AttributeSchema kUnRegCert[] = {
    {"StoreName", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
    {"CertType", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
    {"KeySpec", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
    {"CspName", ATTR_TEXT, ATTR_OPTIONAL, nullptr, nullptr},
    {"CntName", ATTR_TEXT, ATTR_OPTIONAL, nullptr, nullptr},
};
// AppPath and Interval are required for "Create" (see CheckElement).
const AttributeSchema kSetAppTaskScheduler[] = {
    {"Name", ATTR_TEXT, ATTR_REQUIRED, nullptr, nullptr},
    {"Type", ATTR_CHOICE, ATTR_REQUIRED, nullptr, kTaskTypes},
    {"Param", ATTR_TEXT, ATTR_NOT_EMPTY, nullptr, nullptr},
    {"AppPath", ATTR_PATH, ATTR_NOT_EMPTY, nullptr, nullptr},
    {"Description", ATTR_TEXT, ATTR_OPTIONAL, nullptr, nullptr},
    {"Interval", ATTR_INTEGER, ATTR_NOT_EMPTY, nullptr, nullptr},
};

// Read by whoever runs the list, not by the kind (see SKIP_IF_SILENT_ATTRIBUTE).
const AttributeSchema kEveryElement[] = {
    {SKIP_IF_SILENT_ATTRIBUTE, ATTR_BOOL, ATTR_OPTIONAL, nullptr, nullptr},
};

// Rows are searched in order by exact name; AddTrustedSite and DelTrustedSite share one attribute
// list.
const ElementSchema kElements[] = {
    {"KillProcess", "KillProcess", ATTRS(kKillProcess)},
    {"StartProcess", "StartProcess", ATTRS(kStartProcess)},
    {"File", "File", ATTRS(kFile)},
    {"DelFile", "DelFile", ATTRS(kDelFile)},
    {"DelDir", "DelDir", ATTRS(kDelDir)},
    {"CreateShortcut", "CreateShortcut", ATTRS(kCreateShortcut)},
    {"AddRegister", "AddRegister", ATTRS(kAddRegister)},
    {"RunRegFile", "RunRegFile", ATTRS(kRunRegFile)},
    {"DelRegister", "DelRegister", ATTRS(kDelRegister)},
    {"AddTrustedSite", "AddTrustedSite", ATTRS(kTrustedSite)},
    {"DelTrustedSite", "DelTrustedSite", ATTRS(kTrustedSite)},
    {"RegCertFile", "RegCertFile", ATTRS(kRegCertFile)},
    {"UnRegCert", "UnRegCert", ATTRS(kUnRegCert)},
    {"SetAppTaskScheduler", "SetAppTaskScheduler", ATTRS(kSetAppTaskScheduler)},
};

// Lowers ASCII letters only; every other byte, UTF-8 bytes included, is compared as it is.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits between two names without regard to case; a swap of two neighbours
// counts as one. Names are short (at most 64 characters are compared).
size_t Distance(const char* a, const char* b) {
    // Longer names are compared on their first 64 characters only, which keeps the table within 65
    // by 65 entries.
    const size_t n = std::min<size_t>(std::strlen(a), 64), m = std::min<size_t>(std::strlen(b), 64);
    size_t d[65][65];
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            // Deletion, insertion, or substitution, which costs 0 for a case-insensitive match.
            size_t best = std::min(std::min(d[i - 1][j] + 1, d[i][j - 1] + 1), d[i - 1][j - 1] + cost);
            // Two swapped neighbours: "Scr" against "Src" ends at d[3][3] = d[1][1] + 1 = 1
            // instead of 2.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                best = std::min(best, d[i - 2][j - 2] + 1);
            d[i][j] = best;
        }
    }
    return d[n][m];
}

// The closest of `count` candidates, when it is close enough to be a typing
// error: at most two edits, and fewer than half the name's length.
template <typename Name>
const char* Closest(const char* name, const Name* candidates, size_t count, const char* (*nameOf)(const Name&)) {
    if (!name || !*name) return nullptr;
    const char* best = nullptr;
    // Starting at 3 admits only distances 0 to 2; the strict comparison keeps the earliest of
    // equally close candidates.
    size_t bestDistance = 3;
    for (size_t i = 0; i < count; ++i) {
        const char* candidate = nameOf(candidates[i]);
        // Only an exact, case-sensitive match is skipped; a name that differs only in case has
        // distance 0 and is suggested in the table's spelling, e.g. "src" gives "Src".
        if (std::strcmp(candidate, name) == 0) continue;
        const size_t distance = Distance(name, candidate);
        // Example: "Key" against "Key64" is 2 edits and 4 < 5, so it is accepted; "Ds" against
        // "os" is 1 edit, but 2 is not below 2, so it is refused.
        if (distance < bestDistance && distance * 2 < std::strlen(candidate)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

const char* ElementNameOf(const ElementSchema& e) { return e.name; }
const char* PlainNameOf(const char* const& name) { return name; }
const char* AttributeNameOf(const AttributeSchema& a) { return a.name; }

const char* RawAttribute(XmlNode element, const char* name) {
    const char* value = nullptr;
    // Null both for a missing attribute and for any failed XML read.
    return XmlGetAttribute(element, name, &value) == RESULT_OK ? value : nullptr;
}

bool IsOneOf(const char* value, const char* const* choices) {
    // Exact and case-sensitive: "reg_sz" is not one of the value types.
    for (; *choices; ++choices)
        if (std::strcmp(value, *choices) == 0) return true;
    return false;
}

bool IsBoolText(const char* value) {
    const char* const words[] = {"true", "false"};
    for (const char* word : words) {
        size_t i = 0;
        while (word[i] && Lower(value[i]) == word[i]) ++i;
        if (!word[i] && !value[i]) return true;
    }
    return false;
}

// Leading spaces, an optional sign and one or more decimal digits, nothing
// else: what "%d" reads whole.
bool IsDecimal(const char* value) {
    while (*value == ' ' || *value == '\t') ++value;
    if (*value == '-' || *value == '+') ++value;
    // A sign with nothing after it, or spaces alone, is refused.
    if (!*value) return false;
    // Trailing spaces count as non-digits, so "12 " is refused.
    for (; *value; ++value)
        if (*value < '0' || *value > '9') return false;
    return true;
}

bool IsHexPairs(const char* value) {
    size_t length = 0;
    for (; value[length]; ++length) {
        const char c = Lower(value[length]);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // Every character must be a hex digit in either case, and the count must be even: "0aFF"
    // passes, "0A1" fails on length. The empty string passes, but CheckElement calls this only for
    // non-empty data.
    return length % 2 == 0;
}

// Collects findings for CheckElement: each one goes into the caller's vector when there is one,
// while only the first nonzero code is kept as the result.
class ProblemList {
public:
    explicit ProblemList(std::vector<ElementProblem>* all) : all_(all) {}
    void Add(ElementProblemKind kind, const char* attribute, ResultCode code) {
        // A finding with code 0 leaves first_ at 0, so a later refusal can still become the
        // result.
        if (first_ == RESULT_OK) first_ = code;
        if (all_) all_->push_back({kind, attribute, code});
    }
    ResultCode First() const { return first_; }

private:
    std::vector<ElementProblem>* all_;
    ResultCode first_ = RESULT_OK;
};

// A missing value is refused only when required, and an empty one when required or ATTR_NOT_EMPTY;
// type checks run on non-empty values alone, and path, text and shortcut-folder values are not
// inspected.
void CheckAttribute(XmlNode element, const AttributeSchema& attribute, bool required, ProblemList& list) {
    const char* value = RawAttribute(element, attribute.name);
    if (!value) {
        if (required) list.Add(PROBLEM_MISSING, attribute.name, ERR_XML_NO_ATTRIBUTE);
        return;
    }
    if (!*value) {
        if (required || attribute.use == ATTR_NOT_EMPTY) list.Add(PROBLEM_EMPTY, attribute.name, ERR_INVALID_PARAMETER);
        return;
    }
    switch (attribute.type) {
    case ATTR_CHOICE:
        if (!IsOneOf(value, attribute.choices)) list.Add(PROBLEM_NOT_IN_SET, attribute.name, ERR_INVALID_PARAMETER);
        break;
    case ATTR_BOOL:
        // Bad boolean or integer text is recorded with code 0, so it warns but never refuses the
        // element.
        if (!IsBoolText(value)) list.Add(PROBLEM_NOT_BOOL, attribute.name, RESULT_OK);
        break;
    case ATTR_INTEGER:
        if (!IsDecimal(value)) list.Add(PROBLEM_NOT_INTEGER, attribute.name, RESULT_OK);
        break;
    default: break;
    }
}

}  // namespace

const ElementSchema* ElementSchemas(size_t& count) {
    // 14 for the table above.
    count = sizeof kElements / sizeof kElements[0];
    return kElements;
}

// Exact, case-sensitive name; a null or unknown name gives null.
const ElementSchema* FindElementSchema(const char* name) {
    if (!name) return nullptr;
    for (const ElementSchema& schema : kElements)
        if (std::strcmp(schema.name, name) == 0) return &schema;
    return nullptr;
}

// Searches only the attribute that every element may carry, not any kind's own.
const AttributeSchema* FindCommonAttributeSchema(const char* name) {
    if (!name) return nullptr;
    for (const AttributeSchema& attribute : kEveryElement)
        if (std::strcmp(attribute.name, name) == 0) return &attribute;
    return nullptr;
}

const AttributeSchema* FindAttributeSchema(const ElementSchema& schema, const char* name) {
    if (!name) return nullptr;
    for (size_t i = 0; i < schema.attributeCount; ++i)
        if (std::strcmp(schema.attributes[i].name, name) == 0) return &schema.attributes[i];
    return nullptr;
}

const char* ClosestElementName(const char* name) {
    return Closest(name, kElements, sizeof kElements / sizeof kElements[0], ElementNameOf);
}

const char* ClosestAttributeName(const ElementSchema& schema, const char* name) {
    const char* closest = Closest(name, schema.attributes, schema.attributeCount, AttributeNameOf);
    if (closest) return closest;
    // The kind's own attributes win; the common one is tried only when none of them is close.
    return Closest(name, kEveryElement, sizeof kEveryElement / sizeof kEveryElement[0], AttributeNameOf);
}

const char* ClosestName(const char* name, const char* const* candidates, size_t count) {
    return Closest(name, candidates, count, PlainNameOf);
}

std::string ChoicesText(const AttributeSchema& attribute) {
    std::string text;
    if (!attribute.choices) return text;
    for (const char* const* choice = attribute.choices; *choice; ++choice) {
        // choice[1] looks one ahead, so the last choice is joined with " or " and the others with
        // ", ": kTaskTypes gives "Create, Delete, Run or End".
        if (!text.empty()) text += choice[1] ? ", " : " or ";
        text += *choice;
    }
    return text;
}

ResultCode CheckElement(XmlNode element, const ElementSchema& schema, std::vector<ElementProblem>* problems) {
    ProblemList list(problems);
    if (!element) {
        // A null element is a single finding with an empty attribute name, refused with
        // ERR_INVALID_PARAMETER.
        list.Add(PROBLEM_MISSING, "", ERR_INVALID_PARAMETER);
        return list.First();
    }
    const bool killProcess = std::strcmp(schema.name, "KillProcess") == 0;
    const bool task = std::strcmp(schema.name, "SetAppTaskScheduler") == 0;
    // Type is read raw, so AppPath and Interval become required before the loop reaches them; the
    // match is case-sensitive, so "create" does not count.
    const char* taskType = task ? RawAttribute(element, "Type") : nullptr;
    const bool create = taskType && std::strcmp(taskType, "Create") == 0;

    for (size_t i = 0; i < schema.attributeCount; ++i) {
        const AttributeSchema& attribute = schema.attributes[i];
        bool required = attribute.use == ATTR_REQUIRED;
        // A task that is created needs its program and its interval.
        if (create && (!std::strcmp(attribute.name, "AppPath") || !std::strcmp(attribute.name, "Interval")))
            required = true;
        CheckAttribute(element, attribute, required, list);
    }
    for (const AttributeSchema& attribute : kEveryElement) CheckAttribute(element, attribute, false, list);

    // Applies only when Name is absent altogether; a present but empty Name was already refused
    // above.
    if (killProcess && !RawAttribute(element, "Name")) {
        const char* pid = RawAttribute(element, "Pid");
        int number = 0;
        // Example: Pid="abc" or Pid="0" refuses with ERR_SCRIPT_INCOMPLETE, while Pid=" 42" passes
        // because ReadDecimal skips the leading spaces.
        if (!pid || !ReadDecimal(pid, number) || number == 0)
            list.Add(PROBLEM_NO_PROCESS, "Pid", ERR_SCRIPT_INCOMPLETE);
    }

    if (std::strcmp(schema.name, "AddRegister") == 0) {
        const char* type = RawAttribute(element, "ValueType");
        const char* data = RawAttribute(element, "ValueData");
        // A missing ValueType is only a warning, and the data format is then not checked.
        if (!type) {
            list.Add(PROBLEM_NO_VALUE_TYPE, "ValueType", RESULT_OK);
        } else if (data && *data) {
            if (!std::strcmp(type, "REG_DWORD") && !IsDecimal(data))
                list.Add(PROBLEM_NOT_NUMBER, "ValueData", ERR_BAD_DATA);
            if (!std::strcmp(type, "REG_BINARY") && !IsHexPairs(data))
                list.Add(PROBLEM_NOT_HEX, "ValueData", ERR_BAD_DATA);
        }
    }

    // Attributes the kind does not read: the installer ignores them.
    uint32_t count = 0;
    XmlGetAttributeCount(element, &count);
    // Every attribute on the element is matched case-sensitively against the kind's row and the
    // common row, so "src" is reported as unknown even though ClosestAttributeName would suggest
    // "Src".
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (XmlGetAttributeAt(element, i, &name, &value) != RESULT_OK || !name) continue;
        // Unknown attributes are recorded with code 0 and never change the result.
        if (!FindAttributeSchema(schema, name) && !FindCommonAttributeSchema(name))
            list.Add(PROBLEM_UNKNOWN_ATTRIBUTE, name, RESULT_OK);
    }
    // Example: an AddRegister without Root and with ValueType="REG_DWORD" and ValueData="x"
    // records both findings but returns ERR_XML_NO_ATTRIBUTE, because Root's finding comes first.
    return list.First();
}

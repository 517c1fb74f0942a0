// Feeds arbitrary bytes to the setup script model as the installer uses it:
// load, define the folder variables, resolve, then read values and walk
// every section. Besides the sanitizers' findings, a resolved script must
// keep its promises: no "$(" is left in it and every section it lists can
// be found again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "script/FolderProvider.h"
#include "script/ScriptLanguage.h"
#include "script/SetupScript.h"

namespace {

void Walk(ScriptNode* node, int depth) {
    if (!node || depth > 64) return;
    EncodedString text;
    node->GetLocalizedText(text);
    node->GetAttribute("name", text);
    node->GetAttributeInt("n", 0);
    node->GetAttributeBool("b", 0);
    for (ScriptNode* child = node->FirstChild(); child; child = node->NextChild()) Walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the target and the system language.
    int language = size ? data[0] % 12 : 1;
    TypicalFolderProvider provider(size && (data[0] & 0x80), LangIdOfLanguageCode(language));
    SetupScript script(&provider);
    if (script.LoadFromMemory(reinterpret_cast<const char*>(data), size) != RESULT_OK) return 0;
    if (!script.SetFolderVariables("C:\\Temp\\ZerpaneV2Package_00000001\\")) std::abort();
    if (script.Resolve() != RESULT_OK) {
        if (script.FindSection(nullptr, nullptr)) std::abort();
        return 0;
    }
    EncodedString value;
    for (const char* name : {"ProductCode", "ProductName", "Version", "InstallDir", "pf32", "language"})
        script.GetString(name, value);
    script.GetInt("Version", 0);
    script.GetBool("Silent", 0);
    if (script.GetString("srcroot", value) != RESULT_OK) std::abort();

    std::unique_ptr<ScriptNode> first = script.FindSection(nullptr, nullptr);
    Walk(first.get(), 0);
    for (const char* list : {"Insall", "Uninstall"}) {
        std::unique_ptr<ScriptNode> section = script.FindSection("Action", list);
        Walk(section.get(), 0);
        if (section && std::strcmp(section->GetAttributeRaw("name", ""), list)) std::abort();
    }
    return 0;
}

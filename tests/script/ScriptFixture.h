#pragma once
// Small helpers for the script tests: a script text from its Config body,
// and UTF-8 views of engine strings.
#include <string>

#include "TestSupport.h"
#include "script/FolderProvider.h"
#include "script/ScriptLanguage.h"
#include "script/SetupScript.h"
#include "text/EncodedString.h"

inline std::string Script(const std::string& body, const char* encoding = "utf-8") {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<Config>\n" +
           body + "\n</Config>\n";
}

inline std::string Utf8(const EncodedString& s) { return U8(s.WideString()); }

// The value of a variable as UTF-8, or "<missing>".
inline std::string ValueOf(const SetupScript& script, const char* name) {
    EncodedString value;
    if (script.GetString(name, value) != RESULT_OK) return "<missing>";
    return Utf8(value);
}

// A script model seeing a given target and system language.
struct ScriptOn {
    explicit ScriptOn(bool windows64 = false, int language = LANGUAGE_EN_US)
        : provider(windows64, LangIdOfLanguageCode(language)), script(&provider) {}
    TypicalFolderProvider provider;
    SetupScript script;

    ResultCode Load(const std::string& text) { return script.LoadFromMemory(text.data(), text.size()); }
    // Load, define the folder variables and resolve.
    ResultCode LoadAndResolve(const std::string& text) {
        ResultCode rc = Load(text);
        if (rc != RESULT_OK) return rc;
        if (!script.SetFolderVariables("C:\\Temp\\ZerpaneV2Package_0000ABCD\\")) return ERR_FAILED;
        return script.Resolve();
    }
};

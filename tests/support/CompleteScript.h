#pragma once
// A setup script that the installer and `zpack check` accept as it is:
// product values, every text the wizard shows in its three languages, a
// description template for every element kind, and the lists given.
// Tests change one thing of it to see that one thing refused.
#include <string>

struct ScriptParts {
    std::string lists = "<Action name=\"Insall\"></Action>\n<Action name=\"Uninstall\"></Action>\n";
    std::string texts;         // more <CustomString> entries
    std::string skipText;      // a wizard text left out
    std::string skipTemplate;  // an element kind whose template is left out
    std::string customInfo;    // more <CustomInfo> values
};

inline std::string CompleteScript(const ScriptParts& parts = ScriptParts()) {
    static const char* const kTexts[] = {
        "IDS_MAIN_UI_INSTALL_TITLE", "IDS_MAIN_UI_UNINSTALL_TITLE", "IDS_WELCOME_INSTALL",
        "IDS_WELCOME_UNINSTALL", "IDS_TIP_INSTALLING_PRODUCT", "IDS_TIP_UNINSTALLING_PRODUCT",
        "IDS_INSTALL_OK", "IDS_INSTALL_FAILED", "IDS_UNINSTALL_OK", "IDS_UNINSTALL_FAILED",
        "IDS_BTN_INSTALL", "IDS_BTN_UNINSTALL", "IDS_BTN_CANCEL", "IDS_BTN_FININSH",
        "IDS_INSTANCE_EXISTED", "IDS_INSTAL_HIGHER_WARNING", "IDS_NEED_ADMIN"};
    static const char* const kKinds[] = {
        "KillProcess", "StartProcess", "File", "DelFile", "DelDir", "CreateShortcut", "AddRegister",
        "RunRegFile", "DelRegister", "AddTrustedSite", "DelTrustedSite", "RegCertFile", "UnRegCert",
        "SetAppTaskScheduler"};
    auto localized = [](const std::string& name, const std::string& text) {
        return "<" + name + "><zh_cn>" + text + "</zh_cn><zh_tw>" + text + "</zh_tw><en_us>" + text +
               "</en_us></" + name + ">\n";
    };
    std::string script =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Config name=\"t\">\n"
        "<SetupInfo>\n"
        "<ProductCode>{0D5F8A61-3B2C-4E97-A1D4-7C6B5E8F9A02}</ProductCode>\n"
        "<ProductName>Build Test</ProductName>\n"
        "<Publisher>Zerpane Tests</Publisher>\n"
        "<Version>2.1.0.7</Version>\n"
        "<InstallDir>$(pf32)\\$(ProductName)</InstallDir>\n"
        "</SetupInfo>\n"
        "<CustomInfo>" + parts.customInfo + "</CustomInfo>\n"
        "<CustomString>\n";
    for (const char* text : kTexts)
        if (parts.skipText != text) script += localized(text, text);
    script += parts.texts + "</CustomString>\n<ActionDescString>\n";
    for (const char* kind : kKinds)
        if (parts.skipTemplate != kind) script += localized(kind, std::string(kind) + " $[src]");
    return script + "</ActionDescString>\n" + parts.lists + "</Config>\n";
}

#pragma once
// Test kinds built the way every action kind is built, and a script loaded
// the way the controller loads it, for the tests of the action framework.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "actions/ActionFactory.h"
#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "actions/SetupContext.h"
#include "script/FolderProvider.h"
#include "script/ScriptLanguage.h"
#include "script/ScriptNode.h"
#include "script/SetupScript.h"
#include "text/EncodedString.h"

// <Probe Src="..." Dest="..."/>
//   Src   text  required
//   Dest  text  optional
// Described from the template "Probe" with $[src] and $[dest]. Counts how
// often it reads its element; `failWith` makes the next reads fail.
class ProbeAction : public SetupAction {
public:
    explicit ProbeAction(ScriptNode* node) : SetupAction(node) {}

    ResultCode Describe(ScriptNode* descriptions, const SetupContext&, EncodedString& out) override {
        ResultCode rc = Parse(0);
        if (rc != RESULT_OK) return rc;
        return DescribeFromTemplate(descriptions, "Probe", out, {{u"$[src]", src}, {u"$[dest]", dest}});
    }
    ResultCode Execute(const SetupContext&) override {
        ResultCode rc = Parse(0);
        if (rc != RESULT_OK) return rc;
        ++executions;
        return RESULT_OK;
    }

    int reads = 0;
    int executions = 0;
    ResultCode failWith = RESULT_OK;
    EncodedString src;
    EncodedString dest;

protected:
    ResultCode ParseAttributes() override {
        ++reads;
        if (failWith != RESULT_OK) return failWith;
        ResultCode rc = Node()->GetAttribute("Src", src);
        if (rc != RESULT_OK) return rc;
        Node()->GetAttribute("Dest", dest);
        return RESULT_OK;
    }
};

// A kind that holds redirection off while it lives; Execute reports
// through `onExecute` so a test can look at the thread's state then.
class RedirectedProbeAction : public ProbeAction {
public:
    explicit RedirectedProbeAction(ScriptNode* node) : ProbeAction(node) {}
    ResultCode Execute(const SetupContext& context) override {
        if (onExecute) onExecute();
        return ProbeAction::Execute(context);
    }
    void (*onExecute)() = nullptr;

private:
    FsRedirectionOff redirectionOff_;
};

inline std::string Utf8(const EncodedString& s) { return U8(s.WideString()); }

// A setup script from its Config body, loaded and resolved, with its
// description table and its "Insall" list as the runner finds them.
struct LoadedScript {
    explicit LoadedScript(const std::string& body, int language = LANGUAGE_EN_US)
        : provider(false, LangIdOfLanguageCode(language)), script(&provider) {
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n" + body + "\n</Config>\n";
        loaded = script.LoadFromMemory(text.data(), text.size());
        if (loaded == RESULT_OK) {
            script.SetFolderVariables("C:\\Temp\\ZerpaneV2Package_00001234\\");
            loaded = script.Resolve();
        }
        descriptions = script.FindSection("ActionDescString", nullptr);
        list = script.FindSection("Action", "Insall");
    }

    bool Loaded() const { return loaded == RESULT_OK && list != nullptr; }
    ScriptNode* At(uint32_t index) { return list->ChildAt(index); }
    ScriptNode* Descriptions() { return descriptions.get(); }

    TypicalFolderProvider provider;
    SetupScript script;
    ResultCode loaded;
    std::unique_ptr<ScriptNode> descriptions;
    std::unique_ptr<ScriptNode> list;
};

// A Config body: the description templates (children of ActionDescString),
// then the "Insall" list of `elements`.
inline std::string InstallListBody(const std::string& templates, const std::string& elements) {
    return "<ActionDescString>" + templates + "</ActionDescString><Action name=\"Insall\">" + elements +
           "</Action>";
}

// Loads `body` and executes the first element of its list through the
// action `factory` makes for it; the action is gone on return. A script
// that does not load or an element of no kind fails the test (ERR_FAILED).
inline ResultCode ExecuteFirstElement(const ActionFactory& factory, const std::string& body,
                                      const SetupContext& context) {
    LoadedScript script(body);
    EXPECT_TRUE(script.Loaded()) << body;
    if (!script.Loaded()) return ERR_FAILED;
    std::unique_ptr<SetupAction> action(factory.Create(script.At(0)));
    EXPECT_NE(action, nullptr) << body;
    if (!action) return ERR_FAILED;
    return action->Execute(context);
}

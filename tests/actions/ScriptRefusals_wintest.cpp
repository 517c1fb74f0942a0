// The installer's side of the table of broken scripts: each script that
// `zpack check` reports as an error is refused by the installer's own steps
// here, with the code the table names (the packer's test holds the check to
// the same table).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BrokenScripts.h"
#include "CompleteScript.h"
#include "TestSupport.h"
#include "actions/ActionFactory.h"
#include "actions/SetupAction.h"
#include "actions/SetupContext.h"
#include "script/ElementSchema.h"
#include "script/FolderProvider.h"
#include "script/ScriptNode.h"
#include "script/SetupScript.h"

namespace {

// What the installer answers for the script: the refusal of the stage the
// table names, 0 when it goes through.
ResultCode InstallerAnswer(const BrokenScript& broken, const std::string& packageDir) {
    TypicalFolderProvider provider(true, 0x0409);
    SetupScript script(&provider);
    const std::string text = CompleteScript(broken.parts);
    EXPECT_EQ(RESULT_OK, script.LoadFromMemory(text.data(), text.size()));
    EXPECT_TRUE(script.SetFolderVariables(packageDir.c_str()));
    EXPECT_EQ(RESULT_OK, script.Resolve());

    if (broken.by == RefusedBy::List)
        return script.FindSection("Action", broken.list) ? RESULT_OK : ERR_NOT_FOUND;

    std::unique_ptr<ScriptNode> list(script.FindSection("Action", "Insall"));
    std::unique_ptr<ScriptNode> descriptions(script.FindSection("ActionDescString", nullptr));
    if (!list) return ERR_NOT_FOUND;
    // Every element is created, parsed and described before any runs.
    ActionFactory factory;
    SetupContext context;
    for (uint32_t i = 0; i < list->ChildCount(); ++i) {
        std::unique_ptr<SetupAction> action(factory.Create(list->ChildAt(i)));
        if (!action) return ERR_NOT_FOUND;
        EncodedString description;
        ResultCode rc = action->Parse(0);
        if (rc == RESULT_OK) rc = action->Describe(descriptions.get(), context, description);
        if (rc != RESULT_OK) return rc;
    }
    if (broken.by != RefusedBy::Execute) return RESULT_OK;
    std::unique_ptr<SetupAction> first(factory.Create(list->ChildAt(0)));
    return first->Execute(context);
}

TEST(ScriptRefusals, TheInstallerRefusesWhatTheCheckReports) {
    TempDir package;
    ASSERT_TRUE(WriteFileBytes(package.Path() + "a.txt", "a"));
    for (const BrokenScript& broken : BrokenScripts()) {
        SCOPED_TRACE(broken.what);
        if (broken.by == RefusedBy::Wizard) continue;  // the wizard's own tests
        EXPECT_EQ(broken.refusal, InstallerAnswer(broken, package.Path()));
    }
    // And the complete script goes through every step.
    BrokenScript complete{"complete", ScriptParts(), "", RefusedBy::Element, RESULT_OK};
    EXPECT_EQ(RESULT_OK, InstallerAnswer(complete, package.Path()));
}

// The table the check reads and the factory the installer creates from
// know the same kinds.
TEST(ScriptRefusals, TheSchemaHoldsEveryKindOfTheFactory) {
    ActionFactory factory;
    size_t count = 0;
    const ElementSchema* schemas = ElementSchemas(count);
    EXPECT_EQ(factory.Count(), count);
    for (size_t i = 0; i < count; ++i) {
        const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><Action name=\"Insall\"><" +
                                 std::string(schemas[i].name) + "/></Action></Config>";
        TypicalFolderProvider provider(true, 0x0409);
        SetupScript script(&provider);
        ASSERT_EQ(RESULT_OK, script.LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(script.SetFolderVariables("C:\\Temp\\"));
        ASSERT_EQ(RESULT_OK, script.Resolve());
        std::unique_ptr<ScriptNode> list(script.FindSection("Action", "Insall"));
        ASSERT_TRUE(list);
        std::unique_ptr<SetupAction> action(factory.Create(list->ChildAt(0)));
        EXPECT_TRUE(action) << schemas[i].name;
    }
}

}  // namespace

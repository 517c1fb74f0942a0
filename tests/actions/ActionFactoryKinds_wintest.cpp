// The factory knows every element kind of a setup script, each under its
// exact name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "ActionFixture.h"
#include "actions/ActionFactory.h"
#include "actions/AddRegisterAction.h"
#include "actions/AddTrustedSiteAction.h"
#include "actions/CreateShortcutAction.h"
#include "actions/DelDirAction.h"
#include "actions/DelFileAction.h"
#include "actions/DelRegisterAction.h"
#include "actions/DelTrustedSiteAction.h"
#include "actions/FileAction.h"
#include "actions/KillProcessAction.h"
#include "actions/RegCertFileAction.h"
#include "actions/RunRegFileAction.h"
#include "actions/SetAppTaskSchedulerAction.h"
#include "actions/StartProcessAction.h"
#include "actions/UnRegCertAction.h"

namespace {

TEST(ActionFactoryKinds, EveryElementOfAScriptHasItsKind) {
    // Each row pairs an element name as a script writes it with the dynamic type the factory must
    // build for it. The row order is also the child order of the script built below.
    struct Kind {
        const char* element;
        const std::type_info& type;
    } kinds[] = {
        {"KillProcess", typeid(KillProcessAction)},
        {"StartProcess", typeid(StartProcessAction)},
        {"File", typeid(FileAction)},
        {"DelFile", typeid(DelFileAction)},
        {"DelDir", typeid(DelDirAction)},
        {"CreateShortcut", typeid(CreateShortcutAction)},
        {"AddRegister", typeid(AddRegisterAction)},
        {"RunRegFile", typeid(RunRegFileAction)},
        {"DelRegister", typeid(DelRegisterAction)},
        {"AddTrustedSite", typeid(AddTrustedSiteAction)},
        {"DelTrustedSite", typeid(DelTrustedSiteAction)},
        {"RegCertFile", typeid(RegCertFileAction)},
        {"UnRegCert", typeid(UnRegCertAction)},
        {"SetAppTaskScheduler", typeid(SetAppTaskSchedulerAction)},
    };
    std::string list;
    // One self-closing element per row, such as "<KillProcess/><StartProcess/>", so child i of the
    // list belongs to row i.
    for (const Kind& kind : kinds) list += std::string("<") + kind.element + "/>";
    LoadedScript script("<Action name=\"Insall\">" + list + "</Action>");
    // Later steps index into script.list, so a script that fails to load ends the test here.
    ASSERT_EQ(0u, script.loaded);

    ActionFactory factory;
    // A fresh factory holds only the built-in kinds, and their count must equal the 14 rows. A
    // kind added to the factory without a row here therefore fails the test.
    EXPECT_EQ(sizeof(kinds) / sizeof(kinds[0]), factory.Count());
    uint32_t index = 0;
    for (const Kind& kind : kinds) {
        // Adds the element name to any failure reported in this iteration.
        SCOPED_TRACE(kind.element);
        std::unique_ptr<SetupAction> action(factory.Create(script.list->ChildAt(index++)));
        ASSERT_NE(nullptr, action);
        // typeid of the dereferenced pointer gives the most derived type, so an object of a
        // subclass of the expected kind does not pass.
        EXPECT_TRUE(typeid(*action) == kind.type);
    }
}

}  // namespace

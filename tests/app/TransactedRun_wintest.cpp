// Runs of the main list inside their transaction, through the controller
// as the wizard and a silent run use it: a run that fails or is stopped
// leaves the files and the registry as they were; one that completes keeps
// an install record, from which an upgrade removes what the new version
// dropped, /VERIFY compares the machine and /REPAIR restores it, and an
// uninstall removes what its list left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControllerTest.h"
#include "RegistryDump.h"
#include "TreeSnapshot_win.h"
#include "app/InstallRecordStore.h"
#include "app/Transaction.h"
#include "app/UninstallEntryStore.h"
#include "sysutil/RegistryOps.h"

#include <wincrypt.h>

using namespace ctltest;

namespace {

constexpr char kProduct[] = "{ZS-TRANSACTED-RUN}";

struct Events {
    std::vector<std::string> seen;  // "name phase done/total"
    SetupController* controller = nullptr;
    int stopAfter = -1;  // ask for a stop after this many completed steps
};

int Callback(ActionProgress* progress, PropertyBag* bag) {
    Events* events = static_cast<Events*>(bag->GetPointer(PROPERTY_TAG_DIALOG));
    events->seen.push_back(std::string(progress->name.Ansi()) + " " + std::to_string(progress->phase) + " " +
                           std::to_string(progress->done) + "/" + std::to_string(progress->total));
    if (progress->phase == PROGRESS_PHASE_AFTER && static_cast<int>(progress->done) == events->stopAfter)
        events->controller->RequestStop();
    // A failed step ends the run, as the wizard's answer does for a file.
    if (progress->phase == PROGRESS_PHASE_AFTER && progress->result != 0) return PROGRESS_ANSWER_ABORT;
    return PROGRESS_ANSWER_CONTINUE;
}

class TransactedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        Seams() = SeamLog();
        ASSERT_FALSE(dir.Path().empty());
        ASSERT_TRUE(CreateDirectoryW(W(dir.Path() + "src").c_str(), nullptr));
        regKey = u"Software\\ZsTransactedRun" + U16(std::to_string(GetCurrentProcessId()));
        DeleteInstallRecord(U16(kProduct), RUN_SCOPE_MACHINE);
    }
    void TearDown() override {
        DeleteInstallRecord(U16(kProduct), RUN_SCOPE_MACHINE);
        DeleteUninstallEntry(HKEY_LOCAL_MACHINE, U16(kProduct));
        RegDeleteTreeW(HKEY_CURRENT_USER, W(U8(regKey)).c_str());
    }

    // A controller for `version` whose install list is `install` and
    // uninstall list `uninstall`; $(D) is the test's directory, $(K) the
    // test's registry key below HKEY_CURRENT_USER.
    void Load(SetupController& controller, const std::string& version, const std::string& install,
              const std::string& uninstall = "") {
        UseTestSeams(controller);
        const std::string text = ScriptText(
            "<ProductCode>" + std::string(kProduct) + "</ProductCode><ProductName>Hello</ProductName>"
            "<Publisher>Pelmora</Publisher><Version>" + version + "</Version>"
            "<InstallDir>" + dir.Path() + "App</InstallDir><D>" + dir.Path() + "</D><K>" + U8(regKey) + "</K>",
            "<ActionDescString><File><en_us>Copy $[src]</en_us></File><DelFile><en_us>Delete $[src]</en_us></DelFile>"
            "<AddRegister><en_us>Write $[path]</en_us></AddRegister>"
            "<DelRegister><en_us>Delete $[path]</en_us></DelRegister>"
            "<RegCertFile><en_us>Add $[src]</en_us></RegCertFile></ActionDescString>"
            "<Action name=\"Insall\">" + install + "</Action><Action name=\"Uninstall\">" + uninstall + "</Action>");
        SetupScript& script = controller.Script();
        ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(script.SetFolderVariables(dir.Path().c_str()));
        ASSERT_EQ(0u, script.Resolve());
        controller.Context().productCode = EncodedString::FromWide(U16(kProduct).c_str(), 65001);
        FileVersion parsed;
        ASSERT_TRUE(ParseVersionText(U16(version).c_str(), parsed));
        controller.Context().version = parsed;
        controller.Context().installDir = EncodedString::FromWide(U16(dir.Path() + "App").c_str(), 65001);
    }
    int Run(SetupController& controller, int32_t mode, Events& events) {
        controller.SetRunMode(mode);
        events.controller = &controller;
        PropertyBag bag(2048);
        bag.SetPointer(PROPERTY_TAG_DIALOG, &events);
        return controller.RunActionList(Callback, &bag);
    }
    std::string Source(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(WriteFileBytes(dir.Path() + "src\\" + name, bytes));
        return "<File Src=\"$(D)src\\" + name + "\" Dest=\"$(D)App\\" + name + "\"/>";
    }
    std::string Value(const std::string& name, const std::string& data) {
        return "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"$(K)\\Product\" ValueName=\"" + name +
               "\" ValueType=\"REG_SZ\" ValueData=\"" + data + "\"/>";
    }
    std::string Tree() { return treesnapshot::Snapshot(W(dir.Path() + "App\\")); }
    std::string Registry() { return regdump::Dump(HKEY_CURRENT_USER, regKey); }

    TempDir dir;
    std::u16string regKey;
};

// The last step fails: the replaced read-only file is back with its bytes
// and time, the new files and directories are gone, the deleted registry
// value and the overwritten one are as they were, the new key is gone, and
// the rollback was reported running back over every change. Nothing is
// left for a later start to roll back.
TEST_F(TransactedRunTest, AFailedRunLeavesTheMachineAsItWas) {
    ASSERT_TRUE(CreateDirectoryW(W(dir.Path() + "App").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "App\\old.txt", "the old file"));
    ASSERT_TRUE(SetFileAttributesW(W(dir.Path() + "App\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(0u, WriteRegistryValue(HKEY_CURRENT_USER, regKey + u"\\Kept", u"Deleted", REG_SZ, L"x", 4, 0));
    ASSERT_EQ(0u, WriteRegistryValue(HKEY_CURRENT_USER, regKey + u"\\Kept", u"Changed", REG_SZ, L"y", 4, 0));
    const std::string tree = Tree(), registry = Registry();

    SetupController controller;
    Load(controller, "1.0.0.0",
         Source("old.txt", "the new file") + Source("new.txt", "new") +
             "<File Src=\"$(D)src\\new.txt\" Dest=\"$(D)App\\deep\\er\\new.txt\"/>" + Value("Name", "v1") +
             "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"$(K)\\Kept\" ValueName=\"Deleted\"/>"
             "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"$(K)\\Kept\" ValueName=\"Changed\" ValueType=\"REG_DWORD\" ValueData=\"7\"/>"
             "<File Src=\"$(D)src\\missing.txt\" Dest=\"$(D)App\\m.txt\"/>");
    Events events;
    EXPECT_EQ(0, Run(controller, RUN_MODE_INSTALL, events));
    // The callback ended the run after the failed step, as the wizard's does.
    EXPECT_EQ(ERR_CANCELLED, controller.LastRunResult());
    EXPECT_EQ(tree, Tree());
    EXPECT_EQ(registry, Registry());
    // The bar runs back: the first report before any undo, the last after
    // all of them.
    std::vector<std::string> rollback;
    for (const std::string& e : events.seen)
        if (e.find("Rollback 2 ") == 0) rollback.push_back(e);
    ASSERT_GE(rollback.size(), 2u);
    EXPECT_EQ(0u, rollback.front().find("Rollback 2 0/"));
    const std::string total = rollback.front().substr(rollback.front().find('/') + 1);
    EXPECT_EQ("Rollback 2 " + total + "/" + total, rollback.back());
    InstallRecord record;
    EXPECT_EQ(ERR_NOT_FOUND, ReadInstallRecord(U16(kProduct), RUN_SCOPE_MACHINE, record));
    uint32_t undone = 0;
    EXPECT_EQ(0u, RecoverInterruptedRun(U16(kProduct), undone));
    EXPECT_EQ(0u, undone);
}

// A stop asked for between two steps is a cancellation, undone as well.
TEST_F(TransactedRunTest, AStoppedRunIsUndone) {
    const std::string tree = Tree();
    SetupController controller;
    Load(controller, "1.0.0.0", Source("a.txt", "a") + Source("b.txt", "b") + Value("Name", "v1"));
    Events events;
    events.stopAfter = 1;
    EXPECT_EQ(0, Run(controller, RUN_MODE_INSTALL, events));
    EXPECT_EQ(ERR_CANCELLED, controller.LastRunResult());
    EXPECT_EQ(tree, Tree());
    EXPECT_EQ("<missing>\n", Registry());
}

// A COM server that a failed run registered is unregistered before its
// file goes; one that it replaced is registered again once it is back (the
// helper program leaves a mark for each registration it is run for).
TEST_F(TransactedRunTest, ServerRegistrationsAreUndoneWithTheirFiles) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring built(self);
    built.erase(built.find_last_of(L'\\') + 1);
    const std::string helper = Read(U8(std::u16string(built.begin(), built.end())) + "zs_proc_helper.exe");
    ASSERT_NE(helper, "<missing>") << "build zs_proc_helper";
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "src\\server.exe", helper));
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "old.exe", helper));
    SetupController controller;
    Load(controller, "1.0.0.0",
         "<File Src=\"$(D)src\\server.exe\" Dest=\"$(D)server.exe\" Register=\"true\"/>"
         "<File Src=\"$(D)src\\server.exe\" Dest=\"$(D)old.exe\" Register=\"true\"/>"
         "<File Src=\"$(D)src\\missing.txt\" Dest=\"$(D)m.txt\"/>");
    Events events;
    EXPECT_EQ(0, Run(controller, RUN_MODE_INSTALL, events));
    EXPECT_FALSE(Exists(dir.Path() + "server.exe"));
    EXPECT_TRUE(Exists(dir.Path() + "server.exe.regserver"));
    EXPECT_TRUE(Exists(dir.Path() + "server.exe.unregserver"));
    EXPECT_TRUE(Exists(dir.Path() + "old.exe"));
    // The replacing copy was unregistered before the old file came back
    // (its registration again leaves the same mark as the run's).
    EXPECT_TRUE(Exists(dir.Path() + "old.exe.unregserver"));
}

// Certificates in the current user's store "ZsTransactedRun": the
// install adds one; an uninstall whose list fails is rolled back and
// leaves it; one that completes removes what the install added, and
// nothing else of the store.
TEST_F(TransactedRunTest, AnUninstallRemovesTheCertificatesItsInstallAdded) {
    const std::string der = SourcePath("tests/platform/data/rsa2048-sha256.der");
    const std::string other = SourcePath("tests/platform/data/rsa2048-b.der");
    auto count = []() {
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                         CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG,
                                         L"ZsTransactedRun");
        if (!store) return 0;
        int n = 0;
        PCCERT_CONTEXT c = nullptr;
        while ((c = CertEnumCertificatesInStore(store, c)) != nullptr) ++n;
        CertCloseStore(store, 0);
        return n;
    };
    const std::string addMine = "<RegCertFile Src=\"" + der + "\" StoreName=\"ZsTransactedRun\"/>";
    {
        SetupController someoneElse;
        Load(someoneElse, "1.0.0.0", "<RegCertFile Src=\"" + other + "\" StoreName=\"ZsTransactedRun\"/>");
        Events events;
        ASSERT_EQ(1, Run(someoneElse, RUN_MODE_INSTALL, events));
        DeleteInstallRecord(U16(kProduct), RUN_SCOPE_MACHINE);
    }
    const int before = count();
    ASSERT_GE(before, 1);
    SetupController controller;
    Load(controller, "1.0.0.0", addMine, "<File Src=\"$(D)src\\missing.txt\" Dest=\"$(D)m.txt\"/>");
    Events events;
    ASSERT_EQ(1, Run(controller, RUN_MODE_INSTALL, events));
    EXPECT_EQ(before + 1, count());
    // The uninstall list fails: nothing is removed.
    EXPECT_EQ(0, Run(controller, RUN_MODE_UNINSTALL, events));
    EXPECT_EQ(before + 1, count());
    SetupController remover;
    Load(remover, "1.0.0.0", addMine);
    ASSERT_EQ(1, Run(remover, RUN_MODE_UNINSTALL, events));
    EXPECT_EQ(before, count());
}

// v1 installs three files and two values; the user changes one file; v2
// installs one file and one value. The upgrade removes what v2 dropped and
// was not changed, keeps the changed file, and the record then holds v2's.
// /VERIFY finds a deleted and a changed file, /REPAIR restores them, and
// /VERIFY then finds nothing. A repair by another version, and one after
// the uninstall, run nothing. The uninstall removes what its list left
// and nothing the user made.
TEST_F(TransactedRunTest, TheRecordServesUpgradeVerifyRepairAndUninstall) {
    {
        SetupController v1;
        Load(v1, "1.0.0.0", Source("keep.txt", "k1") + Source("drop.txt", "d") + Source("mine.txt", "m") +
                                Value("Kept", "1") + Value("Dropped", "1"));
        Events events;
        ASSERT_EQ(1, Run(v1, RUN_MODE_INSTALL, events));
    }
    InstallRecord record;
    ASSERT_EQ(0u, ReadInstallRecord(U16(kProduct), RUN_SCOPE_MACHINE, record));
    // The three files and the uninstaller the engine put beside them.
    EXPECT_EQ(4u, record.files.size());
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "App\\mine.txt", "changed by the user"));

    SetupController v2;
    Load(v2, "2.0.0.0", Source("keep.txt", "k2") + Value("Kept", "2"),
         "<DelFile Src=\"$(D)App\\keep.txt\"/>");
    Events events;
    ASSERT_EQ(1, Run(v2, RUN_MODE_INSTALL, events));
    EXPECT_EQ("k2", Read(dir.Path() + "App\\keep.txt"));
    EXPECT_FALSE(Exists(dir.Path() + "App\\drop.txt"));
    EXPECT_EQ("changed by the user", Read(dir.Path() + "App\\mine.txt"));
    const std::string registry = Registry();
    EXPECT_NE(std::string::npos, registry.find("Kept")) << registry;
    EXPECT_EQ(std::string::npos, registry.find("Dropped")) << registry;
    ASSERT_EQ(0u, ReadInstallRecord(U16(kProduct), RUN_SCOPE_MACHINE, record));
    ASSERT_EQ(2u, record.files.size());
    EXPECT_EQ(2u, record.version.major);

    // Verify, repair, verify.
    ASSERT_TRUE(WriteFileBytes(dir.Path() + "App\\keep.txt", "tampered"));
    EXPECT_EQ(0, Run(v2, RUN_MODE_VERIFY, events));
    EXPECT_EQ(ERR_FAILED, v2.LastRunResult());
    ASSERT_TRUE(DeleteFileW(W(dir.Path() + "App\\keep.txt").c_str()));
    EXPECT_EQ(1, Run(v2, RUN_MODE_REPAIR, events));
    EXPECT_EQ("k2", Read(dir.Path() + "App\\keep.txt"));
    EXPECT_EQ(1, Run(v2, RUN_MODE_VERIFY, events));
    {
        SetupController v3;
        Load(v3, "3.0.0.0", Source("keep.txt", "k3"));
        EXPECT_EQ(0, Run(v3, RUN_MODE_REPAIR, events));
        EXPECT_EQ(ERR_PRODUCT_VERSION_DIFFERS, v3.LastRunResult());
        EXPECT_EQ("k2", Read(dir.Path() + "App\\keep.txt"));
    }

    // The uninstall list deletes keep.txt; the record's values go too; the
    // user's file and so its directory stay.
    ASSERT_EQ(1, Run(v2, RUN_MODE_UNINSTALL, events));
    EXPECT_FALSE(Exists(dir.Path() + "App\\keep.txt"));
    EXPECT_EQ("changed by the user", Read(dir.Path() + "App\\mine.txt"));
    EXPECT_EQ(std::string::npos, Registry().find("Kept"));
    EXPECT_EQ(ERR_NOT_FOUND, ReadInstallRecord(U16(kProduct), RUN_SCOPE_MACHINE, record));
    EXPECT_EQ(0, Run(v2, RUN_MODE_REPAIR, events));
    EXPECT_EQ(ERR_PRODUCT_NOT_INSTALLED, v2.LastRunResult());
    EXPECT_EQ(0, Run(v2, RUN_MODE_VERIFY, events));
    EXPECT_EQ(ERR_PRODUCT_NOT_INSTALLED, v2.LastRunResult());
}

}  // namespace

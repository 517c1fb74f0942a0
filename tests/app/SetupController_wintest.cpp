#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ControllerTest.h"
#include "app/InstallRecordStore.h"
#include "app/PackageSession.h"
#include "app/SetupDialog.h"
#include "app/UninstallerCopy.h"
#include "package/PackageDigest.h"
#include "package/PackageInfo.h"
#include "sysutil/Handles.h"
#include "sysutil/RegistryOps.h"
#include "sysutil/StaleTemporaryItems.h"

using namespace ctltest;

namespace ctltest {
SeamLog& Seams() {
    static SeamLog log;
    return log;
}
}  // namespace ctltest

namespace {

const char16_t kScriptPath[] = u"\\PackageFiles\\SetupScript.xml";

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Seams() = SeamLog();
        UseTestSeams(controller);
        controller.SetRunMode(RUN_MODE_INSTALL);
        // An installed test product would keep its recorded directory.
        for (InstallScope scope : {RUN_SCOPE_MACHINE, RUN_SCOPE_USER})
            DeleteInstallRecord(u"{ZS-TEST-PRODUCT}", scope);
    }
    void TearDown() override {
        controller.SetRunMode(RUN_MODE_INSTALL);
        controller.Cleanup();
    }

    int Prepare(const std::string& script, int selector = 0,
                std::map<std::string, std::string> files = {}) {
        files["PackageFiles/SetupScript.xml"] = script;
        const std::string package = BuildPackage(files);
        EXPECT_FALSE(package.empty());
        return controller.PrepareSetupFromData(reinterpret_cast<const uint8_t*>(package.data()),
                                               package.size(), kScriptPath, selector);
    }
    std::string PackageDir() {
        EncodedString dir;
        EXPECT_EQ(1, controller.GetPackageDir(dir));
        return Utf8(dir);
    }

    SetupController controller;
};

TEST_F(ControllerTest, PreparesFromAPackage) {
    const std::string script =
        ScriptText(ProductInfo("6,2,3,11"), "<CustomString><IDS_BTN_INSTALL><en_us>Install $(ProductName)"
                                            "</en_us></IDS_BTN_INSTALL></CustomString>");
    ASSERT_EQ(1, Prepare(script, 0, {{"PackageFiles/ProgramFiles/App/a.txt", "alpha"}}));

    // A fresh directory under the temporary directory, named with eight
    // upper-case hexadecimal digits.
    const std::string dir = PackageDir();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring t(temp);
    EXPECT_EQ(0u, dir.find(U8(std::u16string(t.begin(), t.end())))) << dir;
    EXPECT_TRUE(std::regex_search(dir, std::regex("\\\\ZerpaneV2Package_[0-9A-F]{8}\\\\$")))
        << dir;
    EXPECT_EQ(script, Read(dir + "PackageFiles\\SetupScript.xml"));
    // The product's files come out of the package only when a list that
    // uses them from there runs (and what <File> copies, never).
    EXPECT_FALSE(Exists(dir + "PackageFiles\\ProgramFiles\\App\\a.txt"));

    const SetupContext& context = controller.Context();
    EXPECT_EQ("{ZS-TEST-PRODUCT}", Utf8(context.productCode));
    EXPECT_EQ("Hello", Utf8(context.productName));
    EXPECT_EQ("Pelmora", Utf8(context.publisher));
    EXPECT_EQ(6u, context.version.major);
    EXPECT_EQ(2u, context.version.minor);
    EXPECT_EQ(3u, context.version.build);
    EXPECT_EQ(11u, context.version.revision);
    // Variables resolved, the package directory as the source root.
    EXPECT_EQ(dir + "App", Utf8(context.installDir));

    EncodedString text = EncodedString::FromWide(u"untouched", 65001);
    EXPECT_EQ(1, controller.GetText(EncodedString::FromWide(u"IDS_BTN_INSTALL", 65001), text));
    EXPECT_EQ("Install Hello", Utf8(text));
    EXPECT_EQ(0, controller.GetText(EncodedString::FromWide(u"IDS_MISSING", 65001), text));
    EXPECT_EQ("Install Hello", Utf8(text));

    // The clean-up removes the directory with everything in it.
    controller.Cleanup();
    EXPECT_FALSE(Exists(dir));
    EXPECT_EQ(0, Seams().selfDeletes);
}

// The wizard paints its logo from where the script's Logo names it, which
// the preparation extracts; a Logo that would leave the package is not
// followed: the usual place then.
TEST_F(ControllerTest, TheLogoWhereTheScriptNamesIt) {
    const std::map<std::string, std::string> files = {
        {"PackageFiles/Res/logo.bmp", "named"},
        {"PackageFiles/ProgramFiles(x86)/Pelmora/Quorvinet/Res/Logo_Long.bmp", "usual"}};
    struct Case {
        const char* logo;
        std::u16string path;
        const char* file;
        const char* bytes;
    } cases[] = {
        {"PackageFiles/Res/logo.bmp", u"\\PackageFiles\\Res\\logo.bmp", "PackageFiles\\Res\\logo.bmp", "named"},
        {"..\\..\\logo.bmp", LOGO_BITMAP_PATH,
         "PackageFiles\\ProgramFiles(x86)\\Pelmora\\Quorvinet\\Res\\Logo_Long.bmp", "usual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo);
        ASSERT_EQ(1, Prepare(ScriptText(ProductInfo(), std::string("<CustomInfo><Logo>") + c.logo +
                                                           "</Logo></CustomInfo>"),
                             0, files));
        EXPECT_EQ(c.path, std::u16string(controller.LogoPath()));
        EXPECT_EQ(c.bytes, Read(PackageDir() + c.file));
        controller.Cleanup();
    }
}

TEST_F(ControllerTest, SelectorOneExtractsOnlyTheScript) {
    ASSERT_EQ(1, Prepare(ScriptText(ProductInfo(), ""), 1, {{"PackageFiles/other.txt", "x"}}));
    EXPECT_TRUE(Exists(PackageDir() + "PackageFiles\\SetupScript.xml"));
    EXPECT_FALSE(Exists(PackageDir() + "PackageFiles\\other.txt"));
}

TEST_F(ControllerTest, ScriptsThatCannotBePrepared) {
    struct Case {
        const char* what;
        std::string script;
    } cases[] = {
        {"no InstallDir", ScriptText(ProductInfo("6.2.3.11", ""), "")},
        {"three-part version", ScriptText(ProductInfo("6.2.3"), "")},
        {"no Publisher",
         ScriptText("<ProductCode>P</ProductCode><ProductName>N</ProductName><Version>1.0.0.0</Version>"
                    "<InstallDir>C:\\A</InstallDir>",
                    "")},
        {"undefined variable", ScriptText(ProductInfo("6.2.3.11", "<InstallDir>$(Nowhere)</InstallDir>"), "")},
        {"not XML", "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"},
        {"not the declared encoding", ScriptText(ProductInfo(), "<Notes>caf\xE9 (Latin-1 in a UTF-8 script)</Notes>")},
    };
    for (const Case& c : cases) {
        SetupController other;
        UseTestSeams(other);
        const std::string package = BuildPackage({{"PackageFiles/SetupScript.xml", c.script}});
        EXPECT_EQ(0, other.PrepareSetupFromData(reinterpret_cast<const uint8_t*>(package.data()),
                                                package.size(), kScriptPath, 0))
            << c.what;
        // Extracted all the same; the clean-up takes it away.
        EncodedString dir;
        other.GetPackageDir(dir);
        EXPECT_TRUE(Exists(Utf8(dir) + "PackageFiles\\SetupScript.xml")) << c.what;
        other.Cleanup();
        EXPECT_FALSE(Exists(Utf8(dir))) << c.what;
    }

    // A version that does not parse leaves 0.0.0.0.
    EXPECT_EQ(0, Prepare(ScriptText(ProductInfo("1.2.x.4"), "")));
    EXPECT_EQ(0u, controller.Context().version.major);

    SetupController empty;
    UseTestSeams(empty);
    EXPECT_EQ(0, empty.PrepareSetupFromData(nullptr, 0, kScriptPath, 0));
    EXPECT_EQ(0, empty.PrepareSetupFromData(nullptr, 0, u"", 0));
    EXPECT_EQ(0, empty.PrepareSetupFromData(nullptr, 0, nullptr, 0));
    empty.Cleanup();
}

// The package as the program finds it in its image: checked against its
// record before anything is extracted; without a record read as before.
TEST_F(ControllerTest, ChecksThePackageAgainstItsRecord) {
    const std::string package = BuildPackage({{"PackageFiles/SetupScript.xml", ScriptText(ProductInfo(), "")}});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(package.data());
    PackageInfo info;
    info.packageSize = info.storedSize = package.size();
    ASSERT_TRUE(ComputePackageDigest(bytes, package.size(), info.digest));
    uint8_t record[PACKAGE_INFO_SIZE];
    EncodePackageInfo(info, record);

    ASSERT_EQ(1, controller.PrepareSetupFromStored(bytes, package.size(), record, sizeof record, kScriptPath, 0));
    EXPECT_TRUE(Exists(PackageDir() + "PackageFiles\\SetupScript.xml"));

    struct Case {
        const char* what;
        size_t packageByte;  // SIZE_MAX: none
        size_t recordByte;
        bool withRecord;
        int result;
        PrepareFailure failure;
    } cases[] = {
        {"no record", SIZE_MAX, SIZE_MAX, false, 1, PrepareFailure::None},
        {"a byte of the package", package.size() / 2, SIZE_MAX, true, 0, PrepareFailure::InstallerDamaged},
        {"the package's last byte", package.size() - 1, SIZE_MAX, true, 0, PrepareFailure::InstallerDamaged},
        {"a byte of the digest", SIZE_MAX, 45, true, 0, PrepareFailure::InstallerDamaged},
        {"the stored size", SIZE_MAX, 33, true, 0, PrepareFailure::InstallerDamaged},
    };
    for (const Case& c : cases) {
        std::string damaged = package;
        if (c.packageByte != SIZE_MAX) damaged[c.packageByte] ^= 0x04;
        uint8_t changed[PACKAGE_INFO_SIZE];
        std::memcpy(changed, record, sizeof changed);
        if (c.recordByte != SIZE_MAX) changed[c.recordByte] ^= 0x04;
        SetupController other;
        UseTestSeams(other);
        EXPECT_EQ(c.result, other.PrepareSetupFromStored(reinterpret_cast<const uint8_t*>(damaged.data()),
                                                         damaged.size(), c.withRecord ? changed : nullptr,
                                                         sizeof changed, kScriptPath, 0))
            << c.what;
        EXPECT_EQ(c.failure, other.LastPrepareFailure()) << c.what;
        EncodedString dir;
        other.GetPackageDir(dir);
        // A package that fails its check gives nothing to the disk.
        EXPECT_EQ(c.result == 1, Exists(Utf8(dir) + "PackageFiles")) << c.what;
        other.Cleanup();
    }
}

// ---- temporary names -------------------------------------------------------

std::vector<uint32_t> g_draws;
size_t g_drawIndex = 0;
uint32_t NextDraw() {
    return g_draws[g_drawIndex < g_draws.size() ? g_drawIndex++ : g_draws.size() - 1];
}

TEST(TemporaryNames, TakenNamesAreDrawnAgain) {
    TempDir dir;
    const std::string base = dir.Path();
    ASSERT_TRUE(CreateDirectoryW(W(base + "ZerpaneV2Package_00000010").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(base + "ZerpaneV2Package_00000011", "a file"));
    g_draws = {0x10, 0x11, 0x10, 0x13};
    g_drawIndex = 0;
    std::u16string created;
    ASSERT_EQ(0u, CreateFreshPackageDir(U16(base), NextDraw, created));
    EXPECT_EQ(base + "ZerpaneV2Package_00000013\\", U8(created));
    EXPECT_TRUE(Exists(U8(created)));
    EXPECT_EQ(4u, g_drawIndex);

    // The same for the uninstaller copy: a file and a directory are both
    // taken; the free name is claimed with an empty file.
    ASSERT_TRUE(WriteFileBytes(base + "Uninstallation_00000001.exe", "other"));
    ASSERT_TRUE(CreateDirectoryW(W(base + "Uninstallation_00000002.exe").c_str(), nullptr));
    g_draws = {1, 2, 1, 3};
    g_drawIndex = 0;
    std::u16string reserved;
    ASSERT_EQ(0u, ReserveUninstallerCopyName(U16(base), NextDraw, reserved));
    EXPECT_EQ(base + "Uninstallation_00000003.exe", U8(reserved));
    EXPECT_EQ("", Read(U8(reserved)));
    EXPECT_EQ("other", Read(base + "Uninstallation_00000001.exe"));

    // A temporary directory that cannot be made is an error, not a spin.
    g_draws = {5};
    EXPECT_NE(0u, ReserveUninstallerCopyName(U16(base + "no\\such\\"), NextDraw, reserved));
}

TEST_F(ControllerTest, PackageDirectoryIsNeverOneThatExists) {
    // Two installers in the same second draw the same numbers; the second
    // one must not take over the first one's directory.
    g_draws = {0x20, 0x20, 0x21};
    g_drawIndex = 0;
    ControllerSeams seams;
    seams.drawNumber = NextDraw;
    seams.isAdministrator = [] { return 1; };
    controller.SetSeams(seams);
    SetupController second;
    second.SetSeams(seams);
    second.SetRunMode(RUN_MODE_INSTALL);

    const std::string package =
        BuildPackage({{"PackageFiles/SetupScript.xml", ScriptText(ProductInfo(), "")}});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(package.data());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring t(temp);
    const std::string tempDir = U8(std::u16string(t.begin(), t.end()));
    // Whatever an earlier run left under these names is not ours to reuse.
    const bool firstFree = !Exists(tempDir + "ZerpaneV2Package_00000020");
    const bool secondFree = !Exists(tempDir + "ZerpaneV2Package_00000021");
    if (!firstFree || !secondFree) GTEST_SKIP() << "names taken by an earlier run";

    ASSERT_EQ(1, controller.PrepareSetupFromData(bytes, package.size(), kScriptPath, 0));
    ASSERT_EQ(1, second.PrepareSetupFromData(bytes, package.size(), kScriptPath, 0));
    EncodedString one, two;
    controller.GetPackageDir(one);
    second.GetPackageDir(two);
    EXPECT_EQ(tempDir + "ZerpaneV2Package_00000020\\", Utf8(one));
    EXPECT_EQ(tempDir + "ZerpaneV2Package_00000021\\", Utf8(two));
    second.Cleanup();
    EXPECT_TRUE(Exists(Utf8(one) + "PackageFiles\\SetupScript.xml"));
}

TEST_F(ControllerTest, InstallersOfTheSameSecondGetUnrelatedDirectories) {
    // No planted numbers: the system's random source names both.
    SetupController second;
    UseTestSeams(second);
    second.SetRunMode(RUN_MODE_INSTALL);
    const std::string package =
        BuildPackage({{"PackageFiles/SetupScript.xml", ScriptText(ProductInfo(), "")}});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(package.data());
    ASSERT_EQ(1, controller.PrepareSetupFromData(bytes, package.size(), kScriptPath, 0));
    ASSERT_EQ(1, second.PrepareSetupFromData(bytes, package.size(), kScriptPath, 0));
    const std::string one = PackageDir();
    EncodedString twoText;
    second.GetPackageDir(twoText);
    const std::string two = Utf8(twoText);
    EXPECT_NE(one, two);
    const std::regex name("\\\\ZerpaneV2Package_[0-9A-F]{8}\\\\$");
    EXPECT_TRUE(std::regex_search(one, name)) << one;
    EXPECT_TRUE(std::regex_search(two, name)) << two;

    // Each session holds its directory's lock: another installer's sweep
    // leaves both alone while they live.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    SweepStaleTemporaryItems(reinterpret_cast<const char16_t*>(temp), nullptr);
    EXPECT_TRUE(Exists(one + "PackageFiles\\SetupScript.xml"));
    EXPECT_TRUE(Exists(two + "PackageFiles\\SetupScript.xml"));
    second.Cleanup();
    EXPECT_FALSE(Exists(two));
    EXPECT_TRUE(Exists(one + "PackageFiles\\SetupScript.xml"));
}

TEST(PackageSessionTest, APlantedFileStopsTheExtraction) {
    TempDir temp;
    PackageSession session;
    ASSERT_TRUE(session.EnsureDirectory(temp.WidePath(), nullptr));
    const std::string dir = U8(session.Directory());
    // Something made the script's name in the directory before the
    // extraction got to it: it is neither written through nor read.
    ASSERT_TRUE(CreateDirectoryW(W(dir + "PackageFiles").c_str(), nullptr));
    const std::string planted = ScriptText(ProductInfo("9.9.9.9"), "");
    ASSERT_TRUE(WriteFileBytes(dir + "PackageFiles\\SetupScript.xml", planted));
    const std::string package =
        BuildPackage({{"PackageFiles/SetupScript.xml", ScriptText(ProductInfo(), "")}});
    ASSERT_TRUE(session.OpenCopy(reinterpret_cast<const uint8_t*>(package.data()), package.size()));
    SetupScript script;
    EXPECT_EQ(PrepareFailure::PackageDamaged, session.ExtractAndLoadScript(script, kScriptPath, 1));
    EXPECT_EQ(planted, Read(dir + "PackageFiles\\SetupScript.xml"));
    session.Remove();
    EXPECT_FALSE(Exists(dir));
}

// ---- installed version -----------------------------------------------------

class InstalledVersionTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        productCode = u"{ZS-TEST-" + U16(std::to_string(GetCurrentProcessId())) + u"}";
        controller.Context().productCode.AssignWide(productCode);
        controller.Context().version = FileVersion{6, 2, 3, 11};
        location.root = HKEY_LOCAL_MACHINE;
        location.subKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode;
        location.valueName = u"DisplayVersion";
        location.key64 = 0;
    }
    void TearDown() override {
        DeleteRegistryTree(&location);
        ControllerTest::TearDown();
    }

    std::u16string productCode;
    RegistryLocation location;
};

TEST_F(InstalledVersionTest, StatesFromTheUninstallEntry) {
    const InstallState untouched = static_cast<InstallState>(77);
    InstallState state = untouched;
    ASSERT_EQ(1, controller.CheckInstalledVersion(&state));
    EXPECT_EQ(INSTALL_STATE_NOT_INSTALLED, state);

    // The key without the value is not installed either.
    RegistryLocation other = location;
    other.valueName = u"DisplayName";
    ASSERT_EQ(0u, WriteRegistryString(&other, u"Hello"));
    state = untouched;
    ASSERT_EQ(1, controller.CheckInstalledVersion(&state));
    EXPECT_EQ(INSTALL_STATE_NOT_INSTALLED, state);

    struct Case {
        const char16_t* displayVersion;
        InstallState state;
    } cases[] = {
        {u"6.2.3.12", INSTALL_STATE_NEWER},
        {u"6.2.3.11", INSTALL_STATE_SAME},
        {u"6.2.2.0", INSTALL_STATE_OLDER},
        {u"six", INSTALL_STATE_OLDER},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0u, WriteRegistryString(&location, c.displayVersion));
        state = untouched;
        ASSERT_EQ(1, controller.CheckInstalledVersion(&state)) << U8(c.displayVersion);
        EXPECT_EQ(c.state, state) << U8(c.displayVersion);
    }
    controller.Context().version = FileVersion();
    ASSERT_EQ(1, controller.CheckInstalledVersion(&state));
    EXPECT_EQ(INSTALL_STATE_SAME, state);
}

TEST_F(InstalledVersionTest, UnreadableEntriesLeaveTheStateAlone) {
    // Stored with its NUL, 126 characters (254 bytes) fit the 128-character
    // buffer, which the reading counts one character more than the data;
    // 127 do not.
    ASSERT_EQ(0u, WriteRegistryString(&location, std::u16string(126, u'1')));
    InstallState state = static_cast<InstallState>(77);
    EXPECT_EQ(1, controller.CheckInstalledVersion(&state));
    EXPECT_EQ(INSTALL_STATE_OLDER, state);

    ASSERT_EQ(0u, WriteRegistryString(&location, std::u16string(127, u'1')));
    state = static_cast<InstallState>(77);
    EXPECT_EQ(0, controller.CheckInstalledVersion(&state));
    EXPECT_EQ(77, state);

    controller.Context().productCode = EncodedString();
    EXPECT_EQ(0, controller.CheckInstalledVersion(&state));
    EXPECT_EQ(77, state);
}

// ---- single instance, clean-up, singleton ---------------------------------

TEST_F(ControllerTest, OneInstancePerProduct) {
    controller.Context().productCode.AssignWide(u"{ZS-TEST-MUTEX}");
    ASSERT_EQ(1, controller.AcquireInstance(nullptr));
    EXPECT_NE(nullptr, controller.MutexHandle());

    SetupController second;
    UseTestSeams(second);
    EXPECT_EQ(0, second.AcquireInstance("{ZS-TEST-MUTEX}"));
    EXPECT_EQ(nullptr, second.MutexHandle());
    EXPECT_EQ(1, second.AcquireInstance("{ZS-TEST-OTHER}"));

    // The clean-up lets the product go; another instance may then start.
    controller.Cleanup();
    EXPECT_EQ(nullptr, controller.MutexHandle());
    SetupController third;
    UseTestSeams(third);
    EXPECT_EQ(1, third.AcquireInstance(""));
    // An empty key is the product code: third's is empty, ours is not.
    EXPECT_EQ(1, controller.AcquireInstance(""));
    third.Cleanup();
    second.Cleanup();
}

// Only the uninstaller's marked temporary copy deletes itself: a program
// started with /UNINSTALL from anywhere else keeps its file. The clean-up
// runs at the end of the run and again as the controller goes; the
// deletion is started once.
TEST_F(ControllerTest, CleanupDeletesOnlyTheMarkedCopyWhenUninstalling) {
    controller.Cleanup();
    EXPECT_EQ(0, Seams().selfDeletes);
    controller.SetRunMode(RUN_MODE_UNINSTALL);
    EXPECT_EQ(RUN_MODE_UNINSTALL, controller.Context().mode);
    controller.Cleanup();
    EXPECT_EQ(0, Seams().selfDeletes);
    controller.MarkTemporaryCopy(true);
    controller.Cleanup();
    controller.Cleanup();
    EXPECT_EQ(1, Seams().selfDeletes);
}

// TMP and TEMP of this process, and so its temporary directory, for the
// life of the owner.
class TemporaryDirectoryScope {
public:
    explicit TemporaryDirectoryScope(const std::u16string& dir) {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t old[32768];
            const DWORD length = GetEnvironmentVariableW(name, old, 32768);
            saved_.push_back(length > 0 && length < 32768 ? std::wstring(old) : std::wstring());
            SetEnvironmentVariableW(name, reinterpret_cast<const wchar_t*>(dir.c_str()));
        }
    }
    ~TemporaryDirectoryScope() {
        const wchar_t* names[] = {L"TMP", L"TEMP"};
        for (size_t i = 0; i < 2; ++i) {
            SetEnvironmentVariableW(names[i], saved_[i].empty() ? nullptr : saved_[i].c_str());
        }
    }

private:
    std::vector<std::wstring> saved_;
};

// Whatever temporary directory Windows allows: one named in characters the
// ANSI code page cannot hold (Chinese on an English system) and one of
// about 200 characters, below which the package's deepest path passes
// MAX_PATH. The package is extracted there, the script loaded and resolved,
// the install list copies a file from there, and the clean-up removes it.
TEST_F(ControllerTest, InstallsFromAnyTemporaryDirectory) {
    TempDir base;
    const std::u16string root = U16(base.Path());
    BOOL lossy = FALSE;
    const wchar_t chinese[] = L"\u4e34\u65f6";  // "temporary"
    char narrow[16] = {};
    WideCharToMultiByte(CP_ACP, 0, chinese, -1, narrow, sizeof narrow, nullptr, &lossy);
    if (!lossy) GTEST_SKIP() << "the ANSI code page holds Chinese here";

    std::u16string longDir = root;
    while (longDir.size() < 200) longDir += std::u16string(std::min<size_t>(60, 200 - longDir.size()), u'x') + u"\\";
    struct Case {
        const char* what;
        std::u16string temp;
    } cases[] = {
        {"Chinese", root + u"\u4e34\u65f6\\"},
        {"200 characters", longDir},
    };
    const std::string deep = "PackageFiles/" + std::string(90, 'd') + "/" + std::string(90, 'e') + "/deep.txt";
    // The texts of a wizard, as a real script has them: the expanded text
    // may grow to twice the script's length, and the long source root is
    // used more than once.
    std::string texts = "<CustomString>";
    for (int i = 0; i < 8; ++i) {
        texts += "<IDS_TEXT_" + std::to_string(i) + "><en_us>" + std::string(80, 't') + "</en_us></IDS_TEXT_" +
                 std::to_string(i) + ">";
    }
    texts += "</CustomString>";
    const std::string script = ScriptText(
        ProductInfo(),
        texts +
            "<ActionDescString><File><en_us>Copy $[src]</en_us></File>"
            "<DelFile><en_us>Delete $[src]</en_us></DelFile></ActionDescString>"
            "<Action name=\"Insall\"><File Src=\"$(srcroot)PackageFiles\\a.txt\" Dest=\"$(InstallDir)\\a.txt\"/>"
            // Naming a file of the deep directory brings that directory out
            // of the package before the first action.
            "<DelFile Src=\"$(srcroot)PackageFiles\\" + std::string(90, 'd') + "\\" + std::string(90, 'e') +
            "\\gone.txt\"/></Action>");
    const std::string package =
        BuildPackage({{"PackageFiles/SetupScript.xml", script}, {"PackageFiles/a.txt", "alpha"}, {deep, "deep"}});
    ASSERT_FALSE(package.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is a first install: an installed product would keep the
        // directory the case before it installed to.
        DeleteInstallRecord(u"{ZS-TEST-PRODUCT}", RUN_SCOPE_MACHINE);
        TemporaryDirectoryScope temp(c.temp);
        SetupController installer;
        UseTestSeams(installer);
        installer.SetRunMode(RUN_MODE_INSTALL);
        ASSERT_EQ(1, installer.PrepareSetupFromData(reinterpret_cast<const uint8_t*>(package.data()),
                                                    package.size(), kScriptPath, 0));
        EncodedString dirText;
        installer.GetPackageDir(dirText);
        const std::u16string dir = dirText.WideString();
        EXPECT_EQ(0u, dir.find(c.temp)) << U8(dir);
        std::u16string deepPath = dir + U16(deep);
        for (char16_t& ch : deepPath)
            if (ch == u'/') ch = u'\\';
        EXPECT_GT(deepPath.size(), 260u);
        EXPECT_EQ(U8(dir) + "App", Utf8(installer.Context().installDir));

        EXPECT_EQ(1, installer.RunActionList(nullptr, nullptr));
        EXPECT_EQ("deep", Read(U8(u"\\\\?\\" + deepPath)));
        EXPECT_EQ("alpha", Read(U8(dir) + "App\\a.txt"));

        installer.Cleanup();
        EXPECT_FALSE(Exists(U8(dir)));
    }
    DeleteInstallRecord(u"{ZS-TEST-PRODUCT}", RUN_SCOPE_MACHINE);
}

TEST(ControllerInstance, ConcurrentFirstCallsMakeOneController) {
    std::atomic<SetupController*> seen[8];
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = SetupController::Instance(); });
    }
    for (auto& thread : threads) thread.join();
    SetupController* first = SetupController::Instance();
    ASSERT_NE(nullptr, first);
    for (auto& slot : seen) EXPECT_EQ(first, slot.load());
    // The last step of the entry: the controller destroyed explicitly.
    SetupController::DestroyInstance();
}

}  // namespace

namespace {

// The temporary uninstaller copy deletes itself: a copy of this test
// program plays the copy, asks for its deletion and ends.
TEST(SelfDelete, TheRunningCopyIsGoneAfterItEnds) {
    if (GetEnvironmentVariableW(L"ZS_SELF_DELETE_CHILD", nullptr, 0) != 0) {
        SetupController copy;
        EXPECT_EQ(1, copy.SelfDelete());
        return;
    }
    TempDir dir;
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    // A folder with a space and a variable's name in it (a user's profile
    // may hold '%'): the interpreter is given neither. And a %COMSPEC% that
    // names no interpreter: the system directory's is the one started.
    const std::wstring folder = W(dir.Path()) + L"Temp %USERNAME% Folder\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring copyPath = folder + L"Uninstallation_0000ABCD.exe";
    ASSERT_TRUE(CopyFileW(self, copyPath.c_str(), FALSE));

    std::wstring command = L"\"" + copyPath + L"\" --gtest_filter=SelfDelete.*";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    wchar_t comspec[MAX_PATH] = {};
    const DWORD comspecLength = GetEnvironmentVariableW(L"COMSPEC", comspec, MAX_PATH);
    SetEnvironmentVariableW(L"ZS_SELF_DELETE_CHILD", L"1");
    SetEnvironmentVariableW(L"COMSPEC", L"C:\\nowhere\\cmd.exe");
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &info);
    SetEnvironmentVariableW(L"ZS_SELF_DELETE_CHILD", nullptr);
    SetEnvironmentVariableW(L"COMSPEC", comspecLength > 0 && comspecLength < MAX_PATH ? comspec : nullptr);
    ASSERT_TRUE(started);
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.Get(), 60000));
    DWORD exitCode = 1;
    GetExitCodeProcess(process.Get(), &exitCode);
    EXPECT_EQ(0u, exitCode);

    // The command interpreter runs once the copy has ended.
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(copyPath.c_str()) != INVALID_FILE_ATTRIBUTES &&
           GetTickCount() - start < 20000) {
        Sleep(100);
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copyPath.c_str()));
}

}  // namespace

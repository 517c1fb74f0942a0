/*
 * Checks how SetupScript defines its built-in folder variables from a FolderProvider.
 * TypicalFolderProvider gives the expected values on 32- and 64-bit targets. ScriptedProvider
 * returns crafted paths and logs every SetFsRedirection and FolderPath call, so the tests can
 * check how paths are rewritten, the order of the queries, and that redirection is switched back
 * on. The failure cases show that a failing folder query makes SetFolderVariables return false but
 * keeps the variables defined before it. The last tests call the helpers ParentFolderOf and
 * QueryFolderPath directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/FolderVariables.h"
#include "script/VariableTable.h"

namespace {

// Source root handed to SetFolderVariables; srcroot must come back exactly as given, trailing
// backslash included.
const char kDir[] = "C:\\Temp\\ZerpaneV2Package_0000ABCD\\";

TEST(FolderVariables, TypicalTargets) {
    struct Case {
        const char* name;
        const char* win32;
        const char* win64;
    } cases[] = {
        {"pf32", "C:\\Program Files", "C:\\Program Files (x86)"},
        {"pf", "C:\\Program Files", "C:\\Program Files (x86)"},
        {"pf64", "C:\\Program Files", "C:\\Program Files"},
        {"sys32", "C:\\Windows\\system32", "C:\\Windows\\SysWOW64"},
        {"sys", "C:\\Windows\\system32", "C:\\Windows\\SysWOW64"},
        {"sys64", "C:\\Windows\\system32", "C:\\Windows\\system32"},
        {"win", "C:\\Windows", "C:\\Windows"},
        {"usercommon", "C:\\Users\\Public\\", "C:\\Users\\Public\\"},
        {"commondesktop", "C:\\Users\\Public\\Desktop", "C:\\Users\\Public\\Desktop"},
        {"commonappdata", "C:\\ProgramData", "C:\\ProgramData"},
        {"srcroot", kDir, kDir},
        {"srcexe", "C:\\Users\\User\\Downloads\\setup.exe", "C:\\Users\\User\\Downloads\\setup.exe"},
        {"language", "1", "1"},
    };
    // Each pass builds a fresh ScriptOn, so nothing from the 32-bit pass reaches the 64-bit one.
    // pf and sys equal pf32 and sys32 in both passes, while pf64 and sys64 differ from them only
    // on a 64-bit target.
    for (bool windows64 : {false, true}) {
        ScriptOn on(windows64);
        // A in CustomInfo refers to folder variables, so LoadAndResolve must define them before
        // Resolve runs.
        ASSERT_EQ(0u, on.LoadAndResolve(Script("<CustomInfo><A>$(pf64)|$(sys)</A></CustomInfo>")));
        for (const Case& c : cases)
            EXPECT_EQ(windows64 ? c.win64 : c.win32, ValueOf(on.script, c.name)) << c.name;
        EXPECT_EQ(windows64 ? "C:\\Program Files|C:\\Windows\\SysWOW64"
                            : "C:\\Program Files|C:\\Windows\\system32",
                  ValueOf(on.script, "A"));
    }
}

// Answers with given folder paths and records what it is asked.
class ScriptedProvider : public FolderProvider {
public:
    explicit ScriptedProvider(bool windows64) : windows64_(windows64) {}
    bool IsWindows64() override { return windows64_; }
    void SetFsRedirection(bool off) override { calls.push_back(off ? "off" : "on"); }
    ResultCode FolderPath(int folder, std::u16string& path) override {
        calls.push_back("folder " + std::to_string(folder));
        // failing starts at -1, which matches no folder, so by default every query succeeds; a
        // failing query returns before path is written.
        if (folder == failing) return 0x80004005u;
        switch (folder) {
        case FOLDER_PROGRAM_FILES: path = u"C:\\Program Files (x86)\\Program Files (x86)"; break;
        case FOLDER_PROGRAM_FILESX86: path = u"C:\\Program Files (x86)"; break;
        case FOLDER_SYSTEMX86: path = u"C:\\System32\\system32\\SYSTEM32"; break;
        case FOLDER_SYSTEM: path = u"C:\\SysWow64\\syswow64"; break;
        case FOLDER_COMMON_DESKTOPDIRECTORY: path = commonDesktop; break;
        // Folders without a case get a short path from folder % 26: folder 28 gives 28 % 26 = 2,
        // and 'A' + 2 = 'C', so the path is C:\FC.
        default: path = u"C:\\F" + std::u16string(1, static_cast<char16_t>(u'A' + folder % 26)); break;
        }
        return RESULT_OK;
    }
    ResultCode ProgramPath(std::u16string& path) override {
        path = u"D:\\\u5B89\u88C5.exe";
        return RESULT_OK;
    }
    uint16_t SystemDefaultLangId() override { return 0x0804; }

    std::vector<std::string> calls;
    int failing = -1;
    std::u16string commonDesktop = u"C:\\Users\\Public\\Desktop\\";

private:
    bool windows64_;
};

TEST(FolderVariables, ReplacementsAreCaseSensitiveAndRedirectionIsRestored) {
    ScriptedProvider provider(true);
    SetupScript script(&provider);
    std::string text = Script("<CustomInfo/>");
    ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
    ASSERT_TRUE(script.SetFolderVariables(kDir));
    ASSERT_EQ(0u, script.Resolve());
    // Both " (x86)" parts of the FOLDER_PROGRAM_FILES path are removed to give pf64.
    EXPECT_EQ("C:\\Program Files\\Program Files", ValueOf(script, "pf64"));
    // From C:\System32\system32\SYSTEM32, the System32 and system32 parts become SysWow64 while
    // SYSTEM32 stays, so only those spellings are rewritten.
    EXPECT_EQ("C:\\SysWow64\\SysWow64\\SYSTEM32", ValueOf(script, "sys32"));
    // From C:\SysWow64\syswow64, only SysWow64 becomes System32; the lower-case syswow64 is left
    // as it is.
    EXPECT_EQ("C:\\System32\\syswow64", ValueOf(script, "sys64"));
    // A trailing backslash of the desktop folder is not a level of its own.
    EXPECT_EQ("C:\\Users\\Public\\", ValueOf(script, "usercommon"));
    // The wide program path comes back as UTF-8 because the script is UTF-8.
    EXPECT_EQ("D:\\\xE5\xAE\x89\xE8\xA3\x85.exe", ValueOf(script, "srcexe"));
    // The provider reports language id 0x0804, whose language code is 0.
    EXPECT_EQ("0", ValueOf(script, "language"));
    // Redirection goes off before the first folder query and on again after the last one. Only
    // this prefix of the log is compared, so any later calls are not checked.
    std::vector<std::string> expected = {"off", "folder 42", "folder 42", "folder 38", "folder 41",
                                         "folder 41", "folder 37", "on"};
    ASSERT_GE(provider.calls.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(provider.calls.begin(),
                                                 provider.calls.begin() + expected.size()));
}

TEST(FolderVariables, AFailingStepKeepsWhatWasDefined) {
    struct Case {
        int failing;
        const char* firstMissing;
        const char* lastDefined;
    } cases[] = {
        {FOLDER_SYSTEMX86, "sys32", "pf64"},
        {FOLDER_COMMON_DESKTOPDIRECTORY, "usercommon", "commonappdata"},
        {FOLDER_DESKTOP, "userdesktop", "srcroot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstMissing);
        ScriptedProvider provider(true);
        // Each case fails a different query. The variables defined before it survive, and the one
        // that needed it is absent.
        provider.failing = c.failing;
        SetupScript script(&provider);
        std::string text = Script("<CustomInfo><A>$(" + std::string(c.firstMissing) + ")</A></CustomInfo>");
        ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
        EXPECT_FALSE(script.SetFolderVariables(kDir));
        // The provider must see redirection switched back on even though SetFolderVariables
        // stopped early.
        bool switchedBack = false;
        for (const std::string& call : provider.calls) switchedBack = switchedBack || call == "on";
        EXPECT_TRUE(switchedBack);
        // A reference to a variable never defined stops the resolution.
        EXPECT_EQ(ERR_BAD_DATA, script.Resolve());
        // lastDefined is defined just before the failing step and firstMissing at it, so the order
        // is pf64 before sys32, commonappdata before usercommon, and srcroot before userdesktop.
        EXPECT_NE(nullptr, GetVariable(script.ValuesTable(), c.lastDefined));
        EXPECT_EQ(nullptr, GetVariable(script.ValuesTable(), c.firstMissing));
    }
    ScriptedProvider provider(false);
    SetupScript script(&provider);
    std::string text = Script("<CustomInfo/>");
    ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
    // An empty or null source root is refused.
    EXPECT_FALSE(script.SetFolderVariables(""));
    EXPECT_FALSE(script.SetFolderVariables(nullptr));
    provider.commonDesktop = u"Desktop";  // no parent to take
    // usercommon is taken as the parent of the common desktop, so a desktop path without a
    // separator makes the whole call fail.
    EXPECT_FALSE(script.SetFolderVariables(kDir));
}

TEST(FolderVariables, ValuesInTheScriptsEncoding) {
    ScriptedProvider provider(false);
    SetupScript script(&provider);
    std::string text = Script("<CustomInfo/>", "gbk");
    ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
    ASSERT_TRUE(script.SetFolderVariables(kDir));
    // Before Resolve, the definitions table already holds srcexe in the script's GBK bytes rather
    // than in UTF-8; GetString later gives the same text back as UTF-16.
    EXPECT_STREQ("D:\\\xB0\xB2\xD7\xB0.exe", GetVariable(script.DefinitionsTable(), "srcexe"));
    ASSERT_EQ(0u, script.Resolve());
    EncodedString value;
    ASSERT_EQ(0u, script.GetString("srcexe", value));
    EXPECT_EQ(u"D:\\\u5B89\u88C5.exe", value.WideString());
}

// A trailing backslash is dropped before the last level is cut. A root or a bare name has no
// parent, and on failure the path is left exactly as it was.
TEST(ParentFolderOf, Cases) {
    struct Case {
        std::u16string path;
        bool ok;
        std::u16string parent;
    } cases[] = {
        {u"C:\\Users\\Public\\Desktop", true, u"C:\\Users\\Public\\"},
        {u"C:\\Users\\Public\\Desktop\\", true, u"C:\\Users\\Public\\"},
        {u"C:\\Desktop", true, u"C:\\"},
        {u"C:\\", false, u"C:\\"},
        {u"Desktop", false, u"Desktop"},
        {u"\\", false, u"\\"},
        {u"", false, u""},
        {u"C:\\" + std::u16string(256, u'a'), true, u"C:\\"},
        {u"C:\\" + std::u16string(257, u'a'), false, u"C:\\" + std::u16string(257, u'a')},
    };
    for (const Case& c : cases) {
        EncodedString path = EncodedString::FromWide(c.path.c_str(), 936);
        EXPECT_EQ(c.ok, ParentFolderOf(path)) << U8(c.path);
        EXPECT_EQ(c.parent, path.WideString()) << U8(c.path);
        // Code page 936 is kept when the parent is taken.
        if (c.ok) {
            EXPECT_EQ(936u, path.CodePage());
        }
    }
}

TEST(QueryFolderPath, PassesFailuresOn) {
    ScriptedProvider provider(false);
    provider.failing = FOLDER_WINDOWS;
    EncodedString out = EncodedString::FromWide(u"kept", 65001);
    // The provider's failure code comes back unchanged and out keeps its old UTF-8 text; a success
    // replaces both the text and the code page.
    EXPECT_EQ(0x80004005u, QueryFolderPath(provider, FOLDER_WINDOWS, 936, out));
    EXPECT_EQ(u"kept", out.WideString());
    EXPECT_EQ(0u, QueryFolderPath(provider, FOLDER_PROGRAM_FILESX86, 936, out));
    EXPECT_EQ(u"C:\\Program Files (x86)", out.WideString());
    EXPECT_EQ(936u, out.CodePage());
}

}  // namespace

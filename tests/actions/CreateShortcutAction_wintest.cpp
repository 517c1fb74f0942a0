/*
 * Runs CreateShortcutAction against the real shell folders. Each test loads a one-element script
 * through Run and executes it with a machine or per-user scope. It then checks which link files
 * and folders exist and reads links back through the shell's IShellLinkW object. SetUp finds the
 * all-users Programs, Startup and Desktop folders, writes a target Tool.exe into a temporary
 * directory, and names a vendor folder after the process id so that runs do not meet. Every file
 * or folder a test creates is recorded in `made` and removed by TearDown.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "ActionFixture.h"
#include "actions/ActionFactory.h"
#include "actions/CreateShortcutAction.h"
#include "appcore/SetupDialogLogic.h"
#include "sysutil/Handles.h"

namespace {

// Converts UTF-8 to wchar_t through UTF-16, one unit at a time, which holds because wchar_t is 16
// bits on Windows; N goes the other way.
std::wstring W(const std::string& utf8) {
    std::u16string u = U16(utf8);
    return std::wstring(u.begin(), u.end());
}
std::string N(const std::wstring& wide) { return U8(std::u16string(wide.begin(), wide.end())); }

// Answers an empty string when the shell cannot give the folder; SetUp asserts the three all-users
// folders are not empty.
std::string FolderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, path))) return std::string();
    return N(path);
}

// Any existing file or directory counts.
bool Exists(const std::string& path) { return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// What a link file holds, read back through the shell's link object.
struct Link {
    bool loaded = false;
    std::string path, arguments, directory, icon;
    int iconIndex = -1;
    int showCommand = -1;
};

// If the link object cannot be created or the file cannot be loaded, loaded stays false and the
// other fields keep their empty text and -1 values.
Link ReadLink(const std::string& file) {
    Link link;
    // Declared before the ComPtrs, so COM stays initialised until they have released their objects
    // on return.
    CoInitScope com;
    ComPtr<IShellLinkW> shellLink;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                shellLink.ReceiveVoid()))) {
        return link;
    }
    ComPtr<IPersistFile> persist;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, persist.ReceiveVoid()))) return link;
    if (FAILED(persist->Load(W(file).c_str(), STGM_READ))) return link;
    link.loaded = true;
    wchar_t text[MAX_PATH] = {};
    // SLGP_RAWPATH asks for the path as stored, without expanding environment variables. The path
    // is taken only on S_OK, since GetPath answers S_FALSE for a link without one.
    if (shellLink->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK) link.path = N(text);
    // The buffer is cleared before each getter, so a getter that writes nothing leaves an empty
    // field instead of the previous value.
    text[0] = 0;
    shellLink->GetArguments(text, MAX_PATH);
    link.arguments = N(text);
    text[0] = 0;
    shellLink->GetWorkingDirectory(text, MAX_PATH);
    link.directory = N(text);
    text[0] = 0;
    shellLink->GetIconLocation(text, MAX_PATH, &link.iconIndex);
    link.icon = N(text);
    shellLink->GetShowCmd(&link.showCommand);
    return link;
}

std::string ScriptBody(const std::string& elements) {
    return InstallListBody("<CreateShortcut><en_us>Shortcut $[path]</en_us></CreateShortcut>", elements);
}

class CreateShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        programs = FolderPath(CSIDL_COMMON_PROGRAMS);
        startup = FolderPath(CSIDL_COMMON_STARTUP);
        desktop = FolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
        ASSERT_FALSE(programs.empty());
        ASSERT_FALSE(startup.empty());
        ASSERT_FALSE(desktop.empty());
        target = dir.Path() + "Tool.exe";
        // Two bytes are enough to make the link's target an existing file.
        ASSERT_TRUE(WriteFileBytes(target, "MZ"));
        vendor = "ZsVendor" + std::to_string(GetCurrentProcessId());
    }
    void TearDown() override {
        // Links and folders this test made, deepest first.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            // An entry is either a link or a folder: DeleteFileW fails on a folder, and
            // RemoveDirectoryW then removes it if it is empty. Walking backwards removes each link
            // before its folder and inner folders before outer ones.
            if (!DeleteFileW(W(*it).c_str())) RemoveDirectoryW(W(*it).c_str());
        }
    }

    // Builds the action directly from the element, not through the factory, and answers its
    // Execute result. A script that fails to load gives ERR_FAILED.
    ResultCode Run(const std::string& attributes, InstallScope scope = RUN_SCOPE_MACHINE) {
        LoadedScript script(ScriptBody("<CreateShortcut " + attributes + "/>"));
        EXPECT_EQ(0u, script.loaded);
        if (script.loaded != 0 || !script.list) return ERR_FAILED;
        CreateShortcutAction action(script.list->ChildAt(0));
        SetupContext context;
        context.scope = scope;
        return action.Execute(context);
    }
    std::string Attributes(const std::string& root, const std::string& sub, const std::string& name,
                           const std::string& extra = "") {
        // Attributes("C:\P", "V", "Tool") gives RootPath="C:\P" SubDirName="V" Name="Tool"
        // Src="<target>", then a space and `extra`.
        return "RootPath=\"" + root + "\" SubDirName=\"" + sub + "\" Name=\"" + name + "\" Src=\"" + target + "\" " +
               extra;
    }
    // Remembers what to clean up: the directories under `base`, then the link.
    void Made(const std::string& base, const std::vector<std::string>& levels, const std::string& link) {
        // Made(programs, {vendor, "Product"}, link) records programs\vendor, then
        // programs\vendor\Product, then the link, which is the order TearDown reverses.
        std::string path = base;
        for (const std::string& level : levels) {
            path += "\\" + level;
            made.push_back(path);
        }
        made.push_back(link);
    }

    TempDir dir;
    std::string programs, startup, desktop, target, vendor;
    std::vector<std::string> made;
};

TEST_F(CreateShortcutTest, LinkInSubfoldersReadsBack) {
    const std::string link = programs + "\\" + vendor + "\\Product\\Tool.lnk";
    Made(programs, {vendor, "Product"}, link);
    ASSERT_EQ(0u, Run(Attributes(programs, vendor + "\\Product", "Tool", "CmdLine=\"/run --fast\"")));
    ASSERT_TRUE(Exists(link));
    Link read = ReadLink(link);
    ASSERT_TRUE(read.loaded);
    EXPECT_EQ(target, read.path);
    EXPECT_EQ("/run --fast", read.arguments);
    // dir.Path() ends in a backslash; the link's working directory is the target's folder without
    // it.
    EXPECT_EQ(dir.Path().substr(0, dir.Path().size() - 1), read.directory);  // no trailing backslash
    EXPECT_EQ(target, read.icon);
    // Without Icon and Index, the link takes its icon from the target at index 0.
    EXPECT_EQ(0, read.iconIndex);
    // The link is given SW_SHOW; the file format knows normal, maximised
    // and minimised windows only and reads any other value back as normal.
    EXPECT_TRUE(read.showCommand == SW_SHOW || read.showCommand == SW_SHOWNORMAL) << read.showCommand;
}

TEST_F(CreateShortcutTest, NamesIconsAndDottedSubfolder) {
    const std::string base = programs + "\\" + vendor;
    // 'Product 1.0' is created as a directory, and the link saved in it.
    const std::string dotted = base + "\\Product 1.0\\Tool.LNK";
    const std::string exe = base + "\\Product 1.0\\Tool.exe.lnk";
    Made(programs, {vendor, "Product 1.0"}, dotted);
    made.push_back(exe);
    const std::string icon = dir.Path() + "icons.dll";
    ASSERT_TRUE(WriteFileBytes(icon, "MZ"));

    EXPECT_EQ(0u, Run(Attributes(programs, vendor + "\\Product 1.0", "Tool.LNK", "Icon=\"" + icon + "\" Index=\"2\"")));
    EXPECT_EQ(0u, Run(Attributes(programs, vendor + "\\Product 1.0", "Tool.exe")));
    ASSERT_TRUE(Exists(dotted));
    EXPECT_FALSE(Exists(dotted + ".lnk"));
    ASSERT_TRUE(Exists(exe));
    Link withIcon = ReadLink(dotted);
    EXPECT_EQ(icon, withIcon.icon);
    EXPECT_EQ(2, withIcon.iconIndex);
    // No CmdLine gives empty arguments.
    EXPECT_EQ("", withIcon.arguments);
    Link plain = ReadLink(exe);
    EXPECT_EQ(target, plain.icon);
    EXPECT_EQ(0, plain.iconIndex);
}

TEST_F(CreateShortcutTest, FolderChoice) {
    // The desktop, without a subfolder: the link lies on it directly.
    const std::string onDesktop = desktop + "\\" + vendor + ".lnk";
    made.push_back(onDesktop);
    // Without SubDirName the link lies directly in the root folder.
    EXPECT_EQ(0u, Run("RootPath=\"" + desktop + "\" Name=\"" + vendor + "\" Src=\"" + target + "\""));
    EXPECT_TRUE(Exists(onDesktop));

    // What follows the folder's path in RootPath is not used.
    const std::string extra = programs + "\\" + vendor + "Sub\\Tool.lnk";
    Made(programs, {vendor + "Sub"}, extra);
    // The root begins with the Programs path followed by "Extra" and the vendor name. The link
    // still lands under Programs\<vendor>Sub, and the Extra folder is never created.
    EXPECT_EQ(0u, Run(Attributes(programs + "\\Extra" + vendor, vendor + "Sub", "Tool")));
    EXPECT_TRUE(Exists(extra));
    EXPECT_FALSE(Exists(programs + "\\Extra" + vendor));

    // The Startup folder lies inside the Programs menu and is tried first.
    const std::string atStartup = startup + "\\" + vendor + ".lnk";
    made.push_back(atStartup);
    EXPECT_EQ(0u, Run("RootPath=\"" + startup + "\" Name=\"" + vendor + "\" Src=\"" + target + "\""));
    EXPECT_TRUE(Exists(atStartup));
    EXPECT_FALSE(Exists(programs + "\\" + vendor + ".lnk"));

    // Per-user folders, other paths and a differently cased path are refused.
    const std::string userDesktop = FolderPath(CSIDL_DESKTOPDIRECTORY);
    ASSERT_FALSE(userDesktop.empty());
    ASSERT_NE(userDesktop, desktop);
    // The last root replaces the drive letter with a lower-case 'c', so a root that differs only
    // in case is refused.
    const std::string refused[] = {userDesktop, FolderPath(CSIDL_PROGRAMS), dir.Path(), "C:\\",
                                   "c" + programs.substr(1)};
    for (const std::string& root : refused) {
        // A refused root answers the Win32 code ERROR_INVALID_PARAMETER.
        EXPECT_EQ(static_cast<ResultCode>(ERROR_INVALID_PARAMETER), Run(Attributes(root, "", vendor))) << root;
    }
    EXPECT_FALSE(Exists(userDesktop + "\\" + vendor + ".lnk"));
    // Such a failure ends the wizard's run.
    EXPECT_EQ(1, ProgressAnswer("CreateShortcut", ERROR_INVALID_PARAMETER));
}

// A per-user run writes into its user's own folders and refuses the
// all-users ones, which its user may not be allowed to write. (The user's
// desktop is left out: Wine maps it to the Linux home directory, which
// every prefix shares.)
TEST_F(CreateShortcutTest, APerUserRunUsesTheUsersFolders) {
    const std::string userPrograms = FolderPath(CSIDL_PROGRAMS);
    const std::string userStartup = FolderPath(CSIDL_STARTUP);
    ASSERT_FALSE(userPrograms.empty());
    const std::string inPrograms = userPrograms + "\\" + vendor + "\\Tool.lnk";
    Made(userPrograms, {vendor}, inPrograms);
    EXPECT_EQ(0u, Run(Attributes(userPrograms, vendor, "Tool"), RUN_SCOPE_USER));
    EXPECT_TRUE(Exists(inPrograms));
    // Some systems give no per-user Startup folder; that part is skipped then.
    if (!userStartup.empty()) {
        const std::string atStartup = userStartup + "\\" + vendor + ".lnk";
        made.push_back(atStartup);
        EXPECT_EQ(0u, Run(Attributes(userStartup, "", vendor), RUN_SCOPE_USER));
        EXPECT_TRUE(Exists(atStartup));
        EXPECT_FALSE(Exists(userPrograms + "\\" + vendor + ".lnk"));
    }
    // In user scope every all-users folder is refused, and no link is left in it.
    for (const std::string& root : {programs, desktop, startup}) {
        EXPECT_EQ(static_cast<ResultCode>(ERROR_INVALID_PARAMETER), Run(Attributes(root, "", vendor), RUN_SCOPE_USER))
            << root;
        EXPECT_FALSE(Exists(root + "\\" + vendor + ".lnk")) << root;
    }
}

TEST_F(CreateShortcutTest, ParseAndDescription) {
    // Describe parses first. A missing RootPath, Name or Src gives ERR_XML_NO_ATTRIBUTE, while an
    // empty RootPath or Name gives ERR_INVALID_PARAMETER. The last case gives the latter despite
    // the missing Src, so an empty RootPath is caught before Src is read. The text joins RootPath,
    // SubDirName and Name with backslashes even when SubDirName is absent, hence the two
    // backslashes in the second case, and the description adds no ".lnk". A failure leaves the
    // output empty.
    struct Case {
        const char* attributes;
        ResultCode result;
        const char* text;
    } cases[] = {
        {"RootPath=\"C:\\P\" SubDirName=\"V\\Prod\" Name=\"Tool\" Src=\"C:\\t.exe\"", 0, "Shortcut C:\\P\\V\\Prod\\Tool"},
        {"RootPath=\"C:\\P\" Name=\"Tool.lnk\" Src=\"C:\\t.exe\"", 0, "Shortcut C:\\P\\\\Tool.lnk"},
        {"Name=\"\" Src=\"C:\\t.exe\"", ERR_XML_NO_ATTRIBUTE, ""},
        {"RootPath=\"C:\\P\" Name=\"\" Src=\"C:\\t.exe\"", ERR_INVALID_PARAMETER, ""},
        {"RootPath=\"C:\\P\" Src=\"C:\\t.exe\"", ERR_XML_NO_ATTRIBUTE, ""},
        {"RootPath=\"C:\\P\" Name=\"Tool\"", ERR_XML_NO_ATTRIBUTE, ""},
        {"RootPath=\"\" Name=\"Tool\"", ERR_INVALID_PARAMETER, ""},
    };
    for (const Case& c : cases) {
        LoadedScript script(ScriptBody(std::string("<CreateShortcut ") + c.attributes + "/>"));
        ASSERT_EQ(0u, script.loaded);
        CreateShortcutAction action(script.list->ChildAt(0));
        SetupContext context;
        EncodedString out;
        EXPECT_EQ(c.result, action.Describe(script.descriptions.get(), context, out)) << c.attributes;
        EXPECT_EQ(c.text, Utf8(out)) << c.attributes;
    }
    // A non-numeric Index does not fail Parse; the icon index is taken as 0.
    LoadedScript script(ScriptBody("<CreateShortcut RootPath=\"C:\\P\" Name=\"T\" Src=\"C:\\t.exe\" Index=\"x\"/>"));
    CreateShortcutAction action(script.list->ChildAt(0));
    ASSERT_EQ(0u, action.Parse(0));
    EXPECT_EQ(0, action.IconIndex());
    // The factory maps the element to a CreateShortcutAction as well.
    ActionFactory factory;
    std::unique_ptr<SetupAction> made(factory.Create(script.list->ChildAt(0)));
    EXPECT_NE(nullptr, dynamic_cast<CreateShortcutAction*>(made.get()));
}

}  // namespace

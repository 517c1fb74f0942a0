#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "ActionFixture.h"
#include "actions/ActionFactory.h"
#include "actions/FsRedirectionOff.h"
#include "platform/WindowsVersion.h"

namespace {

// What the switch was asked to do, in order: '-' off, '+' back on.
std::string g_calls;
bool g_off = false;
bool g_offDuringExecute = false;

void RecordSwitch(bool off) {
    g_calls += off ? '-' : '+';
    g_off = off;
}

void NoteStateAtExecute() { g_offDuringExecute = g_off; }

// Watches the switch for the life of a test and restores the real one.
class WatchedSwitch {
public:
    WatchedSwitch() : previous_(ReplaceFsRedirectionSwitch(&RecordSwitch)) {
        g_calls.clear();
        g_off = false;
        g_offDuringExecute = false;
    }
    ~WatchedSwitch() { ReplaceFsRedirectionSwitch(previous_); }

private:
    FsRedirectionSwitch previous_;
};

TEST(FsRedirectionOff, RedirectedKindsHoldItOffForTheirWholeLife) {
    WatchedSwitch watch;
    ActionFactory factory;
    ASSERT_EQ(1, factory.Register("Redirected", &CreateAction<RedirectedProbeAction>));
    ASSERT_EQ(1, factory.Register("Plain", &CreateAction<ProbeAction>));
    LoadedScript script(
        "<ActionDescString><Probe>Work on $[src]</Probe></ActionDescString>"
        "<Action name=\"Insall\"><Redirected Src=\"C:\\a\"/><Plain Src=\"C:\\b\"/></Action>");
    ASSERT_EQ(0u, script.loaded);
    SetupContext context;
    EncodedString out;

    SetupAction* action = factory.Create(script.list->ChildAt(0));
    ASSERT_NE(nullptr, action);
    EXPECT_EQ("-", g_calls);
    static_cast<RedirectedProbeAction*>(action)->onExecute = &NoteStateAtExecute;
    EXPECT_EQ(0u, action->Describe(script.descriptions.get(), context, out));
    EXPECT_EQ(0u, action->Execute(context));
    EXPECT_TRUE(g_offDuringExecute);
    EXPECT_EQ("-", g_calls);  // Describe and Execute leave it alone
    delete action;
    EXPECT_EQ("-+", g_calls);
    EXPECT_FALSE(g_off);

    // The other kinds never touch it.
    action = factory.Create(script.list->ChildAt(1));
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(0u, action->Describe(script.descriptions.get(), context, out));
    EXPECT_EQ(0u, action->Execute(context));
    delete action;
    EXPECT_EQ("-+", g_calls);
}

// The real switch, seen from a 32-bit process on 64-bit Windows: a file
// that exists only in the 32-bit system directory is visible through the
// path of the system directory while redirection is on, and not while a
// redirected kind lives.
TEST(FsRedirectionOff, SystemDirectoryIsTheNativeOneWhileAKindLives) {
    if (!IsWow64()) GTEST_SKIP() << "file-system redirection exists only under WOW64";
    wchar_t windows[MAX_PATH] = {};
    wchar_t wow64[MAX_PATH] = {};
    ASSERT_NE(0u, GetWindowsDirectoryW(windows, MAX_PATH));
    ASSERT_NE(0u, GetSystemWow64DirectoryW(wow64, MAX_PATH));
    std::wstring name = L"\\zs_redirection_probe_" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    std::wstring inWow64 = wow64 + name;
    std::wstring throughSystem32 = std::wstring(windows) + L"\\system32" + name;

    HANDLE file = CreateFileW(inWow64.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "cannot write the 32-bit system directory";
    CloseHandle(file);

    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(throughSystem32.c_str()));
    {
        RedirectedProbeAction action(nullptr);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(throughSystem32.c_str()));
    }
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(throughSystem32.c_str()));
    EXPECT_TRUE(DeleteFileW(inWow64.c_str()));
}

}  // namespace

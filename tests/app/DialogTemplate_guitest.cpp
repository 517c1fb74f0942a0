// The installer's own resources: the wizard's dialog template 102 with its
// controls where the wizard expects them, the application icon and the
// manifest.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/DialogBase.h"
#include "res/SetupResources.h"

namespace {

// A dialog that only gets created; the test looks at it while it exists.
class PlainDialog : public DialogBase {
public:
    // The constructor hands IDD_SETUP_DIALOG to DialogBase, but Create builds the window itself
    // from the same template with the static Proc and a zero parameter. The window therefore keeps
    // no link to this object, so the temporary made in SetUp can end right after Create returns.
    PlainDialog() : DialogBase(GetModuleHandleW(nullptr), IDD_SETUP_DIALOG) {}
    HWND Create() {
        return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETUP_DIALOG),
                                  nullptr, Proc, 0);
    }
    // Returning TRUE for WM_INITDIALOG lets the system set the default focus; every other message
    // gets FALSE and goes to default dialog handling, so the controls keep the state the template
    // gave them.
    static INT_PTR CALLBACK Proc(HWND, UINT message, WPARAM, LPARAM) {
        return message == WM_INITDIALOG ? TRUE : FALSE;
    }
};

// Builds the rectangle in dialog units, with right and bottom as x+cx and y+cy, then scales it by
// the dialog's font. For example, (10, 85, 300, 45) becomes 10,85,310,130 before scaling, which is
// how the expected pixel edges of each control are found.
RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy) {
    RECT rect = {x, y, x + cx, y + cy};
    MapDialogRect(dialog, &rect);
    return rect;
}

// GetWindowRect gives screen coordinates, and mapping its two corners into the dialog gives client
// coordinates, the same frame DialogUnits produces.
RECT ClientRectOf(HWND dialog, HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The zeroed buffer makes a failed call return an empty name; longer names are cut to 63
// characters.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

class DialogTemplate : public ::testing::Test {
protected:
    // The standard and progress classes must be registered before the template's progress bar can
    // be created; otherwise the dialog could not be created and dialog_ would stay null.
    void SetUp() override {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        dialog_ = PlainDialog().Create();
        ASSERT_NE(dialog_, nullptr) << GetLastError();
    }
    void TearDown() override {
        // dialog_ is still null when the assertion in SetUp failed.
        if (dialog_) DestroyWindow(dialog_);
    }
    HWND dialog_ = nullptr;
};

TEST_F(DialogTemplate, WindowStylesSizeAndFont) {
    LONG_PTR style = GetWindowLongPtrW(dialog_, GWL_STYLE);
    const DWORD bits[] = {WS_POPUP, WS_VISIBLE, WS_CAPTION, WS_SYSMENU, DS_MODALFRAME};
    // Each bit is checked on its own, so a failure names the missing bit in hex.
    for (DWORD bit : bits) EXPECT_EQ(static_cast<DWORD>(style) & bit, bit) << std::hex << bit;
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    // WS_EX_APPWINDOW puts the ownerless dialog on the taskbar.
    EXPECT_NE(GetWindowLongPtrW(dialog_, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

    RECT client;
    GetClientRect(dialog_, &client);
    // Only right and bottom are compared, because a client rectangle always starts at 0,0.
    RECT expected = DialogUnits(dialog_, 0, 0, 320, 200);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW logFont = {};
    ASSERT_NE(GetObjectW(font, sizeof logFont, &logFont), 0);
    EXPECT_STREQ(logFont.lfFaceName, L"Tahoma");
}

TEST_F(DialogTemplate, ControlsWhereTheWizardExpectsThem) {
    // Some controls share one place: Install with Uninstall, and Cancel with Finish. The progress
    // bar lies over the two scope buttons. At creation only one control of each pair is visible.
    // Of the two scope buttons, only the first is a tab stop.
    const struct {
        int id;
        const wchar_t* className;
        int x, y, cx, cy;
        bool visible;
        bool tabStop;
    } controls[] = {
        {IDC_LOGO_FRAME, L"Static", 0, 0, 320, 70, false, false},
        {IDC_MESSAGE_TEXT, L"Edit", 10, 85, 300, 45, true, false},
        {IDC_INSTALL_BUTTON, L"Button", 64, 165, 60, 20, true, true},
        {IDC_UNINSTALL_BUTTON, L"Button", 64, 165, 60, 20, false, true},
        {IDC_CANCEL_BUTTON, L"Button", 196, 165, 60, 20, true, true},
        {IDC_FINISH_BUTTON, L"Button", 196, 165, 60, 20, false, false},
        {IDC_PROGRESS_BAR, PROGRESS_CLASSW, 10, 135, 300, 16, false, false},
        {IDC_SCOPE_MACHINE, L"Button", 10, 130, 300, 16, false, true},
        {IDC_SCOPE_USER, L"Button", 10, 146, 300, 16, false, false},
    };
    for (const auto& c : controls) {
        HWND control = GetDlgItem(dialog_, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        // Class names are compared without regard to case, since the system matches window class
        // names that way.
        EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), c.className), 0) << c.id;
        RECT actual = ClientRectOf(dialog_, control);
        RECT expected = DialogUnits(dialog_, c.x, c.y, c.cx, c.cy);
        EXPECT_EQ(actual.left, expected.left) << c.id;
        EXPECT_EQ(actual.top, expected.top) << c.id;
        EXPECT_EQ(actual.right, expected.right) << c.id;
        EXPECT_EQ(actual.bottom, expected.bottom) << c.id;
        LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
        EXPECT_EQ((style & WS_VISIBLE) != 0, c.visible) << c.id;
        EXPECT_EQ((style & WS_TABSTOP) != 0, c.tabStop) << c.id;
    }
    // The message text is left-aligned, wraps, can scroll and cannot be
    // edited; without a frame it looks like a plain text.
    const LONG_PTR message = GetWindowLongPtrW(GetDlgItem(dialog_, IDC_MESSAGE_TEXT), GWL_STYLE);
    // ES_LEFT is zero, so left alignment shows as neither the centre nor the right bit being set.
    EXPECT_EQ(message & (ES_CENTER | ES_RIGHT), 0);
    EXPECT_EQ(message & (ES_MULTILINE | ES_READONLY), ES_MULTILINE | ES_READONLY);
    // Without ES_AUTOHSCROLL, a multiline edit wraps its lines at the control's right edge.
    EXPECT_EQ(message & (ES_AUTOHSCROLL | WS_HSCROLL | WS_BORDER), 0);
    EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(dialog_, IDC_MESSAGE_TEXT), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
}

TEST(SetupResources, IconAndManifest) {
    HMODULE self = GetModuleHandleW(nullptr);
    // FindResourceW checks that the icon group entry exists; LoadIconW then checks that it yields
    // a usable icon.
    EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(IDI_SETUP_ICON), RT_GROUP_ICON), nullptr);
    HICON icon = LoadIconW(self, MAKEINTRESOURCEW(IDI_SETUP_ICON));
    EXPECT_NE(icon, nullptr);

    // The version information names the engine's version.
    HRSRC version = FindResourceW(self, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    ASSERT_NE(version, nullptr);
    // VerQueryValueW wants a writable copy of the block.
    const BYTE* versionBytes = static_cast<const BYTE*>(LockResource(LoadResource(self, version)));
    std::vector<BYTE> block(versionBytes, versionBytes + SizeofResource(self, version));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word of dwFileVersionMS is the major number and the low word the minor, so
    // 0x00020000 means 2.0. A zero dwFileVersionLS gives 2.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);

    // Resource id 1 is the manifest the loader reads for an executable.
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(self, found)));
    ASSERT_NE(bytes, nullptr);
    // The length comes from SizeofResource because resource data is not null-terminated.
    std::string manifest(bytes, SizeofResource(self, found));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
}

}  // namespace

// zs_wizard_driver: drives the installer's wizard from outside, as a person
// would, for the end-to-end tests. It finds the wizard among the top-level
// windows (a visible dialog with the message control 1001), reads texts with
// WM_GETTEXT and clicks with BM_CLICK; message boxes are dialogs without
// that control.
//
//   zs_wizard_driver show                  caption and controls of the wizard
//   zs_wizard_driver text ID               the text of control ID
//   zs_wizard_driver click ID              click button ID
//   zs_wizard_driver wait-visible ID       wait until control ID is visible
//   zs_wizard_driver wait-text ID TEXT     wait until control ID shows TEXT
//   zs_wizard_driver key return|escape     press a key on the focused control
//   zs_wizard_driver box [ok|yes|no]       print a message box's caption and
//                                          text, then answer it if asked
//   zs_wizard_driver wait-gone             wait until no wizard is left
//
// Options before the command: --timeout SECONDS (default 30), --pid N (only
// windows of that process). Texts are printed as UTF-8, one per line. Exit
// code 0 on success, 1 when the window or state did not come in time, 2 for
// bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

DWORD g_timeoutMs = 30000;
DWORD g_processId = 0;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr,
                        nullptr);
    return out;
}

std::wstring TextOf(HWND window) {
    wchar_t buffer[2048] = {};
    DWORD_PTR copied = 0;
    // Not SMTO_ABORTIFHUNG: a UI thread that has not asked for a message for
    // five seconds counts as hung, and a busy wizard would read as empty.
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL,
                             15000, &copied))
        return std::wstring();
    buffer[2047] = 0;
    return buffer;
}

struct Search {
    bool wizard;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
    Search* search = reinterpret_cast<Search*>(parameter);
    if (g_processId != 0) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != g_processId) return TRUE;
    }
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    if ((GetDlgItem(window, 1001) != nullptr) != search->wizard) return TRUE;
    search->found = window;
    return FALSE;
}

HWND Find(bool wizard) {
    Search search = {wizard, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

template <typename Predicate>
bool WaitFor(Predicate predicate) {
    DWORD start = GetTickCount();
    for (;;) {
        if (predicate()) return true;
        if (GetTickCount() - start > g_timeoutMs) return false;
        Sleep(50);
    }
}

HWND WaitForDialog(bool wizard) {
    HWND found = nullptr;
    WaitFor([&] { return (found = Find(wizard)) != nullptr; });
    if (found == nullptr) std::fprintf(stderr, "no %s\n", wizard ? "wizard" : "message box");
    return found;
}

bool Visible(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

int Show(HWND wizard) {
    std::printf("caption\t%s\n", Utf8(TextOf(wizard)).c_str());
    const int ids[] = {1001, 1002, 1003, 1004, 1005, 1008};
    for (int id : ids) {
        HWND control = GetDlgItem(wizard, id);
        std::printf("%d\t%s\t%s\t%s\n", id, Visible(wizard, id) ? "visible" : "hidden",
                    control && IsWindowEnabled(control) ? "enabled" : "disabled",
                    control ? Utf8(TextOf(control)).c_str() : "");
    }
    return 0;
}

int PressKey(HWND wizard, WPARAM key) {
    DWORD thread = GetWindowThreadProcessId(wizard, nullptr);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    HWND focus = nullptr;
    WaitFor([&] { return GetGUIThreadInfo(thread, &info) && (focus = info.hwndFocus) != nullptr; });
    if (focus == nullptr) {
        std::fprintf(stderr, "nothing has the keyboard focus\n");
        return 1;
    }
    std::printf("focus\t%d\n", GetDlgCtrlID(focus));
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    return 0;
}

int Box(const wchar_t* answer) {
    HWND box = WaitForDialog(false);
    if (box == nullptr) return 1;
    std::printf("caption\t%s\n", Utf8(TextOf(box)).c_str());
    std::printf("text\t%s\n", Utf8(TextOf(GetDlgItem(box, 0xFFFF))).c_str());
    if (answer == nullptr) return 0;
    int id = 0;
    if (lstrcmpiW(answer, L"ok") == 0) id = IDOK;
    else if (lstrcmpiW(answer, L"yes") == 0) id = IDYES;
    else if (lstrcmpiW(answer, L"no") == 0) id = IDNO;
    else return 2;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zs_wizard_driver [--timeout S] [--pid N] show | text ID | click ID | "
                 "wait-visible ID | wait-text ID TEXT | key return|escape | box [ok|yes|no] | wait-gone\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == L'-' && argv[i][1] == L'-'; i += 2) {
        if (lstrcmpW(argv[i], L"--timeout") == 0) g_timeoutMs = static_cast<DWORD>(_wtoi(argv[i + 1])) * 1000;
        else if (lstrcmpW(argv[i], L"--pid") == 0) g_processId = static_cast<DWORD>(_wtoi(argv[i + 1]));
        else return Usage();
    }
    if (i >= argc) return Usage();
    const std::wstring command = argv[i];
    const wchar_t* argument = i + 1 < argc ? argv[i + 1] : nullptr;

    if (command == L"box") return Box(argument);
    if (command == L"wait-gone") {
        bool gone = WaitFor([] { return Find(true) == nullptr; });
        if (!gone) std::fprintf(stderr, "the wizard is still there\n");
        return gone ? 0 : 1;
    }

    HWND wizard = WaitForDialog(true);
    if (wizard == nullptr) return 1;
    if (command == L"show") return Show(wizard);
    if (command == L"key") {
        if (argument == nullptr) return Usage();
        if (lstrcmpiW(argument, L"return") == 0) return PressKey(wizard, VK_RETURN);
        if (lstrcmpiW(argument, L"escape") == 0) return PressKey(wizard, VK_ESCAPE);
        return Usage();
    }
    if (argument == nullptr) return Usage();
    const int id = _wtoi(argument);
    if (command == L"text") {
        std::printf("%s\n", Utf8(TextOf(GetDlgItem(wizard, id))).c_str());
        return 0;
    }
    if (command == L"click") {
        HWND button = GetDlgItem(wizard, id);
        if (button == nullptr || !Visible(wizard, id)) {
            std::fprintf(stderr, "no visible control %d\n", id);
            return 1;
        }
        PostMessageW(button, BM_CLICK, 0, 0);
        return 0;
    }
    if (command == L"wait-visible") {
        bool shown = WaitFor([&] { return Visible(wizard, id); });
        if (!shown) std::fprintf(stderr, "control %d stayed hidden\n", id);
        return shown ? 0 : 1;
    }
    if (command == L"wait-text") {
        if (i + 2 >= argc) return Usage();
        const std::wstring wanted = argv[i + 2];
        bool seen = WaitFor([&] { return TextOf(GetDlgItem(wizard, id)) == wanted; });
        if (!seen) std::fprintf(stderr, "control %d shows '%s'\n", id, Utf8(TextOf(GetDlgItem(wizard, id))).c_str());
        return seen ? 0 : 1;
    }
    return Usage();
}

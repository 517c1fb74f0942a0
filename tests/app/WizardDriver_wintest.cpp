/*
 * Finds the UI thread's dialogs by enumerating that thread's top-level windows and keeping the
 * first one of the system dialog class "#32770" that matches the wanted kind and visibility. The
 * three wait methods poll this search through WaitUntil every 20 ms until a window turns up or the
 * timeout passes. Texts are read with a bounded send, and clicks and keys are posted, so those
 * calls return before the UI thread handles them.
 */
#include "WizardDriver.h"

namespace {

struct Search {
    bool wizard;
    bool shownOnly;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
    Search* search = reinterpret_cast<Search*>(parameter);
    // Sixteen characters hold "#32770" and its terminator; a longer class name comes back cut to
    // 15 characters and so can never compare equal.
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") != 0) return TRUE;
    // A dialog becomes visible once it has initialised (its texts are set).
    if (search->shownOnly && !IsWindowVisible(window)) return TRUE;
    bool isWizard = GetDlgItem(window, 1001) != nullptr;
    if (isWizard != search->wizard) return TRUE;
    search->found = window;
    // Returning FALSE stops the enumeration, so the first match in enumeration order wins.
    return FALSE;
}

}  // namespace

HWND WizardDriver::FindDialog(bool wizard, bool shownOnly) const {
    Search search = {wizard, shownOnly, nullptr};
    EnumThreadWindows(uiThread_, Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WizardDriver::WaitForWizard(DWORD timeoutMs) const {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindDialog(true)) != nullptr; }, timeoutMs);
    // On a timeout the last poll stored null in `found`, so null is what comes back.
    return found;
}

HWND WizardDriver::WaitForWizardWindow(DWORD timeoutMs) const {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindDialog(true, false)) != nullptr; }, timeoutMs);
    return found;
}

HWND WizardDriver::WaitForMessageBox(DWORD timeoutMs) const {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindDialog(false)) != nullptr; }, timeoutMs);
    return found;
}

std::wstring WizardDriver::Text(HWND window) {
    wchar_t buffer[1024] = {};
    DWORD_PTR copied = 0;
    // Not SMTO_ABORTIFHUNG: a UI thread that has not asked for a message for
    // five seconds counts as hung, and a busy first dialog would read as empty.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 60000,
                        &copied);
    // Keeps the string terminated even when a text of 1023 or more characters filled the buffer.
    buffer[1023] = 0;
    return buffer;
}

HWND WizardDriver::Focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(uiThread_, &info)) return nullptr;
    return info.hwndFocus;
}

HWND WizardDriver::PressKey(WPARAM key) const {
    HWND focus = Focus();
    if (focus == nullptr) return nullptr;
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    // The lParam 1 is a repeat count of one; 0xC0000001 also sets the previous-state and
    // transition bits that a key release carries.
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    return focus;
}

#pragma once
// Drives a wizard that runs on another thread of this process, the way a
// person (or a test program) would: it finds the window, reads texts and
// clicks buttons with posted messages, so that nothing it does waits on the
// wizard's thread.
#include <windows.h>

#include <string>

class WizardDriver {
public:
    explicit WizardDriver(DWORD uiThread) : uiThread_(uiThread) {}

    // The wizard's window (a visible dialog with the message control 1001),
    // or null after `timeoutMs`. A dialog shows itself once initialised.
    HWND WaitForWizard(DWORD timeoutMs) const;
    // A message box of the UI thread (a dialog without control 1001).
    HWND WaitForMessageBox(DWORD timeoutMs) const;
    // The wizard's window whether shown or not (a silent run's never is),
    // or null after `timeoutMs`.
    HWND WaitForWizardWindow(DWORD timeoutMs) const;

    // Waits until `predicate(window)` holds; false after `timeoutMs`.
    template <typename Predicate>
    bool WaitUntil(Predicate predicate, DWORD timeoutMs) const {
        DWORD start = GetTickCount();
        for (;;) {
            if (predicate()) return true;
            if (GetTickCount() - start > timeoutMs) return false;
            Sleep(20);
        }
    }

    static std::wstring Text(HWND window);
    static std::wstring ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }
    static bool ItemVisible(HWND dialog, int id) {
        return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    static bool ItemEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

    // Clicks a button of a dialog (posted BM_CLICK).
    static void Click(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
    // Answers a message box with one of its buttons (IDOK, IDYES, IDNO).
    static void Answer(HWND box, int id) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    }
    // The window with the UI thread's keyboard focus, or null.
    HWND Focus() const;
    // Presses a key on the window that has the UI thread's keyboard focus;
    // the focus window, or null when there is none.
    HWND PressKey(WPARAM key) const;

    // Ends the UI thread's modal loop if a test got stuck.
    void Abort() const { PostThreadMessageW(uiThread_, WM_QUIT, 0, 0); }

private:
    HWND FindDialog(bool wizard, bool shownOnly = true) const;
    DWORD uiThread_;
};

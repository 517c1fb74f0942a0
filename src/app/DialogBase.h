#pragma once
// A dialog window from a template, run modally by a message loop of our own.
//
// The loop offers every message to PreTranslateMessage before the dialog
// manager's keyboard handling (IsDialogMessageW) sees it, so a dialog can
// take keys such as Enter and Escape for itself. The loop ends when the
// dialog calls EndDialog, or when a WM_QUIT reaches the thread's queue
// (another thread may post one to the dialog's window to close it).
#include <windows.h>

class DialogBase {
public:
    DialogBase(HINSTANCE instance, UINT templateId);
    virtual ~DialogBase();
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // Creates the dialog (owned by `owner`, may be null), runs it until it
    // ends and destroys the window. Returns the code given to EndDialog, or
    // -1 when the window could not be created (GetLastError says why). A WM_QUIT (which a worker
    // thread posts to close the dialog) ends the loop and counts as IDCANCEL;
    // it is taken as meant for this dialog, not for the caller's loop.
    INT_PTR RunModal(HWND owner);
    // With `hidden`, RunModal creates the window without WS_VISIBLE, even
    // when its template has it: the window is never shown (and never
    // mapped on a display) unless the dialog shows it itself.
    void SetCreateHidden(bool hidden) { createHidden_ = hidden; }

    // Ends the loop with `result` once the current message is handled.
    void EndDialog(INT_PTR result);

    HWND Handle() const { return hwnd_; }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

protected:
    // WM_INITDIALOG: answer TRUE to let the system set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }

    // WM_COMMAND; true when handled. The default ends the dialog on IDOK and
    // IDCANCEL (the close box and Alt+F4 arrive as IDCANCEL).
    virtual bool OnCommand(WORD id, WORD code, HWND control);

    // Any other message; true when handled, with the dialog procedure's
    // answer in `result`.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
        return false;
    }

    // Sees each queued message of the thread first; true when handled.
    virtual bool PreTranslateMessage(MSG& msg) { return false; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    UINT templateId_;
    HWND hwnd_;
    bool ended_;
    INT_PTR result_;
    bool createHidden_ = false;
};

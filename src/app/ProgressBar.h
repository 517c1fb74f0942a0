#pragma once
// A thin owner-less wrapper of a progress-bar control of a dialog. The
// messages are sent, so a worker thread may use it: the system delivers
// them to the window's thread.
#include <windows.h>
#include <commctrl.h>

class ProgressBar {
public:
    ProgressBar() : hwnd_(nullptr) {}

    void Attach(HWND control) { hwnd_ = control; }
    HWND Handle() const { return hwnd_; }

    void SetRange(WORD low, WORD high) {
        SendMessageW(hwnd_, PBM_SETRANGE, 0, MAKELPARAM(low, high));
    }
    void SetPos(int position) { SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0); }
    int GetPos() const { return static_cast<int>(SendMessageW(hwnd_, PBM_GETPOS, 0, 0)); }
    void Show(bool visible) { ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE); }

private:
    HWND hwnd_;
};

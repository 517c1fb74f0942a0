#include "app/DialogBase.h"

#include <cstdint>
#include <vector>

#include "appcore/DialogTemplateStyle.h"

DialogBase::DialogBase(HINSTANCE instance, UINT templateId)
    : instance_(instance), templateId_(templateId), hwnd_(nullptr), ended_(false), result_(-1) {}

DialogBase::~DialogBase() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

INT_PTR DialogBase::RunModal(HWND owner) {
    ended_ = false;
    result_ = IDCANCEL;
    HWND created = nullptr;
    if (createHidden_) {
        // A copy of the template without WS_VISIBLE: the dialog manager
        // shows a visible template's window right after WM_INITDIALOG.
        HRSRC found = FindResourceW(instance_, MAKEINTRESOURCEW(templateId_), RT_DIALOG);
        HGLOBAL loaded = found ? LoadResource(instance_, found) : nullptr;
        const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
        const DWORD size = found ? SizeofResource(instance_, found) : 0;
        if (bytes == nullptr || size == 0) return -1;
        std::vector<uint8_t> copy(bytes, bytes + size);
        if (!ClearTemplateStyle(copy.data(), copy.size(), WS_VISIBLE)) return -1;
        created = CreateDialogIndirectParamW(instance_, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()),
                                             owner, DialogProc, reinterpret_cast<LPARAM>(this));
    } else {
        created = CreateDialogParamW(instance_, MAKEINTRESOURCEW(templateId_), owner, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    }
    if (created == nullptr) return -1;
    // An owner is disabled while its modal dialog runs, as the system's own
    // modal loop does.
    bool ownerWasEnabled = owner != nullptr && !EnableWindow(owner, FALSE);

    MSG msg;
    while (!ended_) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1 || got == 0) break;  // WM_QUIT: the dialog ends as cancelled
        if (PreTranslateMessage(msg)) continue;
        if (IsDialogMessageW(hwnd_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    return result_;
}

void DialogBase::EndDialog(INT_PTR result) {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    // Wake the loop if it waits in GetMessageW.
    if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_NULL, 0, 0);
}

bool DialogBase::OnCommand(WORD id, WORD code, HWND control) {
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(id);
        return true;
    }
    return false;
}

INT_PTR CALLBACK DialogBase::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogBase* self;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogBase*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
    } else {
        self = reinterpret_cast<DialogBase*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    if (self == nullptr) return FALSE;
    return self->Dispatch(message, wParam, lParam);
}

INT_PTR DialogBase::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE
                                                                                          : FALSE;
    default: {
        INT_PTR result = 0;
        if (OnMessage(message, wParam, lParam, result)) {
            // The few messages whose answer is not a plain BOOL, such as
            // WM_QUERYDRAGICON, return it directly from a dialog procedure.
            return result;
        }
        return FALSE;
    }
    }
}

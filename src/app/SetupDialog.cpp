#include "app/SetupDialog.h"

#include "app/RunLog.h"
#include "app/SetupController.h"
#include "appcore/BuiltinTexts.h"
#include "appcore/LogFile.h"
#include "appcore/SetupDialogLogic.h"
#include "app/WorkerThread.h"
#include "res/SetupResources.h"
#include "text/EncodedString.h"

std::atomic<int32_t> g_runState{RUN_STATE_IDLE};

namespace {

const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
std::u16string U16(const std::wstring& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.c_str()), text.size());
}

// True when the multi-line edit `edit` holds more lines than it shows.
bool MessageOverflows(HWND edit) {
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    RECT format = {};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    HDC dc = GetDC(edit);
    if (dc == nullptr) return false;
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    const BOOL measured = GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(edit, dc);
    if (!measured || metrics.tmHeight <= 0) return false;
    const LONG shown = (format.bottom - format.top) / metrics.tmHeight;
    return lines > shown;
}

bool IsInstallLook(SetupController* controller) {
    const int32_t mode = controller->GetRunMode();
    return mode == RUN_MODE_INSTALL || mode == RUN_MODE_REPAIR || mode == RUN_MODE_UPGRADE;
}

void ShowItem(HWND dialog, int id, bool visible) {
    ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

// /PASSIVE: a silent run that shows its progress.
bool IsPassive(SetupController* controller) {
    return controller->IsSilent() != 0 && controller->Switches().passive;
}

}  // namespace

SetupDialog::SetupDialog(HINSTANCE instance, SetupController* controller)
    : DialogBase(instance, IDD_SETUP_DIALOG),
      controller_(controller),
      icon_(LoadIconW(instance, MAKEINTRESOURCEW(IDI_SETUP_ICON))),
      smallIcon_(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SETUP_ICON),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED))),
      end_(SetupEnd::NotStarted),
      runEnded_(false),
      runOk_(false),
      runStopped_(false) {}

SetupDialog::~SetupDialog() {
    // Icons from LoadIconW and LR_SHARED belong to the system.
    WaitForWorker(worker_.Get());
}

SetupController* SetupDialog::Controller() const {
    return controller_ ? controller_ : SetupController::Instance();
}

void SetupDialog::Run() {
    // A silent run's wizard is never shown, not even for a moment; a
    // passive one shows its progress.
    SetCreateHidden(Controller()->IsSilent() != 0 && !IsPassive(Controller()));
    // Without its window the installer does nothing at all (Wine without a
    // display refuses every window): the log says why the run failed.
    if (RunModal(nullptr) == -1) {
        LogResult(u"The installer's window cannot be created", GetLastError());
        // A process without a usable desktop (a service's session; under
        // Wine, a display that went away) can make no window at all.
        if (!IsWindow(GetDesktopWindow())) LogText(u"The desktop window of this session is not available");
    }
    WaitForWorker(worker_.Get());
    // A worker that ended after the window was gone could not report: its
    // exit code tells the same.
    DWORD code = 0;
    if (worker_.IsValid() && !runEnded_ && !runStopped_ &&
        GetExitCodeThread(worker_.Get(), &code) && code != STILL_ACTIVE) {
        if (code == static_cast<DWORD>(-1)) {
            runStopped_ = true;
        } else {
            runEnded_ = true;
            runOk_ = code == 1;
        }
    }
}

SetupOutcome SetupDialog::Outcome() const {
    SetupOutcome outcome;
    if (runStopped_)
        outcome.end = SetupEnd::Cancelled;
    else if (end_ != SetupEnd::NotStarted)
        outcome.end = end_;
    else if (runEnded_)
        outcome.end = SetupEnd::RunEnded;  // a silent run closed the wizard
    outcome.runOk = runOk_;
    outcome.passedOnCode = passedOnCode_;
    outcome.runResult = Controller()->LastRunResult();
    outcome.restartPending = Controller()->RestartNeeded();
    return outcome;
}

bool SetupDialog::LookUp(const char* key, std::wstring& text) const {
    text.clear();
    EncodedString name;
    name.AssignAnsi(key);
    EncodedString value;
    if (!Controller()->GetText(name, value)) return false;
    text.assign(W(value.WideString().c_str()), value.WideLength());
    return true;
}

bool SetupDialog::SetItemText(int id, const char* key) {
    std::wstring text;
    bool found = LookUp(key, text);
    if (id == IDC_MESSAGE_TEXT)
        ShowMessage(U16(text));
    else
        SetDlgItemTextW(Handle(), id, text.c_str());
    return found;
}

void SetupDialog::ShowMessage(const std::u16string& text) {
    HWND edit = Item(IDC_MESSAGE_TEXT);
    // Measured without the bar first: a text that fits the full width
    // needs none.
    ShowScrollBar(edit, SB_VERT, FALSE);
    SetWindowTextW(edit, W(MessageLineBreaks(text).c_str()));
    // With the bar the text wraps narrower, so it still overflows.
    if (MessageOverflows(edit)) ShowScrollBar(edit, SB_VERT, TRUE);
}

void SetupDialog::EndCancelled(SetupEnd reason) {
    if (end_ == SetupEnd::NotStarted) end_ = reason;
    EndDialog(IDCANCEL);
}

bool SetupDialog::StartWorker() {
    task_.controller = Controller();
    task_.dialog = this;
    task_.window = Handle();
    worker_ = StartWorkerThread(&RunSetupWorker, &task_);
    return worker_.IsValid();
}

BOOL SetupDialog::OnInitDialog() {
    g_stopRequested = 0;
    g_runState = RUN_STATE_IDLE;
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(smallIcon_ ? smallIcon_ : icon_));
    progress_.Attach(Item(IDC_PROGRESS_BAR));

    SetupController* controller = Controller();
    const bool prepared = PrepareController(*controller) != 0;
    // The log's default name needs the product's; from here on it is known
    // (or will never be).
    controller->OpenDefaultLog();
    if (!prepared) {
        // The script's texts may be what is missing: the box has its own,
        // in the system's language. A silent run asks nobody.
        if (!controller->IsSilent()) {
            const BuiltinLanguage language = BuiltinLanguageFor(GetUserDefaultUILanguage());
            const std::u16string text = PrepareFailureText(
                language, controller->LastPrepareFailure(), controller->PrepareFailureDetail());
            LoggedMessageBox(nullptr, W(text.c_str()), W(PrepareFailureCaption(language).c_str()),
                             MB_TOPMOST | MB_ICONERROR);
        }
        // A directory or scope the run cannot use ends as a command line
        // that cannot be used: nothing was done.
        EndCancelled(controller->LastPrepareFailure() == PrepareFailure::ShapeRefused ? SetupEnd::CommandLineInvalid
                                                                                       : SetupEnd::PreparationFailed);
        return FALSE;
    }

    // A per-machine run of a product that starts without elevation: the
    // wizard starts itself elevated and ends as that start ends. A silent
    // run asks nobody and ends without rights as before.
    if (controller->ElevationNeeded() && !controller->IsSilent()) {
        uint32_t code = 0;
        if (controller->RunElevated(code)) {
            passedOnCode_ = code;
            EndCancelled(SetupEnd::ElevatedRunEnded);
            return FALSE;
        }
    }

    if (!controller->AcquireInstance(nullptr)) {
        LogText(u"Another installation of this product is running");
        std::wstring caption, text;
        if (!controller->IsSilent() && LookUp("IDS_MAIN_UI_INSTALL_TITLE", caption) &&
            LookUp("IDS_INSTANCE_EXISTED", text))
            LoggedMessageBox(Handle(), text.c_str(), caption.c_str(), MB_TOPMOST | MB_ICONERROR);
        EndCancelled(SetupEnd::AnotherInstance);
        return FALSE;
    }

    // A silent run shows no window (it was made without WS_VISIBLE) and no
    // taskbar button and starts at once, in every run mode (an uninstall
    // from "uninstall.exe /S" included). A passive run starts the same way
    // but on the progress page: the product's caption, the running text,
    // the bar and Cancel; nothing to answer, and the window closes by
    // itself at the end.
    if (controller->IsSilent()) {
        if (IsPassive(controller)) {
            ShowProgressPage();
        } else {
            LONG_PTR exStyle = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
            SetWindowLongPtrW(Handle(), GWL_EXSTYLE, (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
        }
        g_runState = RUN_STATE_RUNNING;
        if (!StartWorker()) EndCancelled(SetupEnd::NotStarted);
        return TRUE;
    }

    const bool installLook = IsInstallLook(controller);
    if (installLook) {
        InstallState state = INSTALL_STATE_NOT_INSTALLED;
        controller->CheckInstalledVersion(&state);
        if (state == INSTALL_STATE_NEWER) {
            std::wstring caption, text;
            if (!LookUp("IDS_MAIN_UI_INSTALL_TITLE", caption)) {
                EndCancelled(SetupEnd::ScriptIncomplete);
                return FALSE;
            }
            LookUp("IDS_INSTAL_HIGHER_WARNING", text);
            if (LoggedMessageBox(Handle(), text.c_str(), caption.c_str(),
                            MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST) == IDNO) {
                EndCancelled(SetupEnd::VersionDeclined);
                return FALSE;
            }
        }
    }

    if (!installLook && controller->GetRunMode() == RUN_MODE_UNINSTALL && !controller->IsProductInstalled()) {
        // Nothing to remove: said before the user is asked to start.
        LogText(u"The product is not installed: there is nothing to uninstall");
        const BuiltinLanguage language = BuiltinLanguageFor(GetUserDefaultUILanguage());
        std::wstring caption;
        if (!LookUp("IDS_MAIN_UI_UNINSTALL_TITLE", caption)) caption = W(NotInstalledCaption(language).c_str());
        LoggedMessageBox(Handle(), W(NotInstalledText(language, controller->Context().productName.WideString()).c_str()),
                         caption.c_str(), MB_TOPMOST | MB_ICONINFORMATION);
        EndCancelled(SetupEnd::NotInstalled);
        return FALSE;
    }

    std::wstring caption;
    LookUp(installLook ? "IDS_MAIN_UI_INSTALL_TITLE" : "IDS_MAIN_UI_UNINSTALL_TITLE", caption);
    SetWindowTextW(Handle(), caption.c_str());
    SetItemText(IDC_MESSAGE_TEXT, installLook ? "IDS_WELCOME_INSTALL" : "IDS_WELCOME_UNINSTALL");
    SetItemText(IDC_INSTALL_BUTTON, "IDS_BTN_INSTALL");
    SetItemText(IDC_CANCEL_BUTTON, "IDS_BTN_CANCEL");
    SetItemText(IDC_UNINSTALL_BUTTON, "IDS_BTN_UNINSTALL");
    bool finishFound = SetItemText(IDC_FINISH_BUTTON, "IDS_BTN_FININSH");

    ShowItem(Handle(), IDC_INSTALL_BUTTON, installLook);
    ShowItem(Handle(), IDC_UNINSTALL_BUTTON, !installLook);
    ShowItem(Handle(), IDC_CANCEL_BUTTON, true);
    ShowItem(Handle(), IDC_FINISH_BUTTON, false);
    progress_.SetRange(0, 100);

    if (installLook && controller->OffersScopeChoice()) ShowScopeChoice();

    if (!finishFound) {
        // Without its Finish text the wizard could not be ended properly.
        EndCancelled(SetupEnd::ScriptIncomplete);
        return FALSE;
    }
    return TRUE;
}

void SetupDialog::ShowProgressPage() {
    const bool installLook = IsInstallLook(Controller());
    std::wstring caption;
    LookUp(installLook ? "IDS_MAIN_UI_INSTALL_TITLE" : "IDS_MAIN_UI_UNINSTALL_TITLE", caption);
    SetWindowTextW(Handle(), caption.c_str());
    std::wstring tip;
    LookUp(installLook ? "IDS_TIP_INSTALLING_PRODUCT" : "IDS_TIP_UNINSTALLING_PRODUCT", tip);
    runningTip_ = U16(tip);
    ShowMessage(runningTip_);
    SetItemText(IDC_CANCEL_BUTTON, "IDS_BTN_CANCEL");
    ShowItem(Handle(), IDC_INSTALL_BUTTON, false);
    ShowItem(Handle(), IDC_UNINSTALL_BUTTON, false);
    ShowItem(Handle(), IDC_FINISH_BUTTON, false);
    ShowItem(Handle(), IDC_CANCEL_BUTTON, true);
    progress_.SetRange(0, 100);
    progress_.SetPos(0);
    progress_.Show(true);
}

int SetupDialog::PrepareController(SetupController& controller) {
    return controller.PrepareSetup(SETUP_PACKAGE_RESOURCE_ID, SETUP_SCRIPT_PATH, 0);
}

bool SetupDialog::OnCommand(WORD id, WORD code, HWND control) {
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_INSTALL_BUTTON:
    case IDC_UNINSTALL_BUTTON:
        OnStartClicked();
        return true;
    case IDC_CANCEL_BUTTON:
        OnCancelClicked();
        return true;
    case IDC_FINISH_BUTTON:
        OnFinishClicked();
        return true;
    case IDC_SCOPE_MACHINE:
        OnScopeClicked(RUN_SCOPE_MACHINE);
        return true;
    case IDC_SCOPE_USER:
        OnScopeClicked(RUN_SCOPE_USER);
        return true;
    case IDCANCEL:
        // The close box and Alt+F4.
        OnCloseCommand();
        return true;
    case IDOK:
        return true;  // Enter is handled by PreTranslateMessage
    default:
        return false;
    }
}

bool SetupDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = TRUE;
        return true;
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<INT_PTR>(OnQueryDragIcon());
        return true;
    case WM_SETUP_PROGRESS:
        OnProgress(wParam);
        result = TRUE;
        return true;
    case WM_SETUP_STEP:
        OnStep();
        result = TRUE;
        return true;
    case WM_SETUP_ROLLING_BACK:
        OnRollingBack(wParam != 0);
        result = TRUE;
        return true;
    case WM_SETUP_RUN_ENDED:
        OnRunEnded(wParam != 0, lParam != 0);
        result = TRUE;
        return true;
    default:
        return false;
    }
}

bool SetupDialog::PreTranslateMessage(MSG& msg) {
    switch (DecideKey(msg.message, msg.wParam)) {
    case KeyDecision::ClickFocused: {
        HWND focus = GetFocus();
        if (focus != nullptr && (focus == Handle() || IsChild(Handle(), focus))) {
            SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                         reinterpret_cast<LPARAM>(focus));
        }
        return true;
    }
    case KeyDecision::Swallow:
        return true;
    case KeyDecision::PassOn:
        break;
    }
    return false;
}

void SetupDialog::OnStartClicked() {
    // One worker at a time: a click that reaches a disabled start button
    // (Enter on it) must not run the list twice.
    if (worker_.IsValid() || g_runState != RUN_STATE_IDLE) return;
    // For every user without the rights for it: the elevated start runs
    // the install, and this wizard ends with it.
    if (Controller()->ElevationNeeded() && HandOverToElevatedRun()) return;
    g_runState = RUN_STATE_RUNNING;
    ShowItem(Handle(), IDC_SCOPE_MACHINE, false);
    ShowItem(Handle(), IDC_SCOPE_USER, false);
    const bool installLook = IsInstallLook(Controller());
    EnableWindow(Item(installLook ? IDC_INSTALL_BUTTON : IDC_UNINSTALL_BUTTON), FALSE);
    std::wstring tip;
    LookUp(installLook ? "IDS_TIP_INSTALLING_PRODUCT" : "IDS_TIP_UNINSTALLING_PRODUCT", tip);
    EnableWindow(Item(IDC_CANCEL_BUTTON), TRUE);
    runningTip_ = U16(tip);
    ShowMessage(runningTip_);
    if (!StartWorker()) {
        // No worker, no run: the wizard fails as a run that could not start.
        runEnded_ = true;
        runOk_ = false;
        g_runState = RUN_STATE_FINISHED;
        end_ = SetupEnd::RunEnded;
        EndDialog(IDCANCEL);
    }
}

void SetupDialog::ShowScopeChoice() {
    const BuiltinLanguage language = BuiltinLanguageFor(GetUserDefaultUILanguage());
    SetDlgItemTextW(Handle(), IDC_SCOPE_MACHINE, W(ScopeChoiceMachineText(language).c_str()));
    SetDlgItemTextW(Handle(), IDC_SCOPE_USER, W(ScopeChoiceUserText(language).c_str()));
    const bool perUser = Controller()->Context().scope == RUN_SCOPE_USER;
    CheckRadioButton(Handle(), IDC_SCOPE_MACHINE, IDC_SCOPE_USER, perUser ? IDC_SCOPE_USER : IDC_SCOPE_MACHINE);
    ShowItem(Handle(), IDC_SCOPE_MACHINE, true);
    ShowItem(Handle(), IDC_SCOPE_USER, true);
}

void SetupDialog::OnScopeClicked(InstallScope scope) {
    if (g_runState != RUN_STATE_IDLE) return;
    SetupController* controller = Controller();
    controller->ChooseScope(scope);
    // The welcome text names the install directory, which follows the
    // scope; a choice that could not be used shows the one that stands.
    const bool perUser = controller->Context().scope == RUN_SCOPE_USER;
    CheckRadioButton(Handle(), IDC_SCOPE_MACHINE, IDC_SCOPE_USER, perUser ? IDC_SCOPE_USER : IDC_SCOPE_MACHINE);
    SetItemText(IDC_MESSAGE_TEXT, "IDS_WELCOME_INSTALL");
}

bool SetupDialog::HandOverToElevatedRun() {
    SetupController* controller = Controller();
    // The elevated start claims the product's instance itself.
    controller->ReleaseInstance();
    uint32_t code = 0;
    if (controller->RunElevated(code)) {
        passedOnCode_ = code;
        EndCancelled(SetupEnd::ElevatedRunEnded);
        return true;
    }
    if (!controller->AcquireInstance(nullptr)) {
        // Another start took the product meanwhile: this one ends as a
        // second instance does.
        EndCancelled(SetupEnd::AnotherInstance);
        return true;
    }
    return false;
}

void SetupDialog::OnCancelClicked() {
    Controller()->RequestStop();
    g_stopRequested = 1;
    if (g_runState == RUN_STATE_IDLE) {
        EndCancelled(SetupEnd::Cancelled);
        return;
    }
    // The run stops after its current step and undoes what it did: the
    // wizard says so at once, and a second Cancel has nothing to add.
    if (g_runState == RUN_STATE_RUNNING) OnRollingBack(true);
}

void SetupDialog::OnRollingBack(bool cancelled) {
    rollingBack_ = true;
    EnableWindow(Item(IDC_CANCEL_BUTTON), FALSE);
    const BuiltinLanguage language = BuiltinLanguageFor(GetUserDefaultUILanguage());
    ShowMessage(cancelled ? CancellingText(language) : RollingBackText(language));
}

void SetupDialog::OnCloseCommand() {
    if (g_runState == RUN_STATE_RUNNING) {
        // Like Cancel: the run stops after the current action, and the
        // worker's message of its end closes the wizard.
        Controller()->RequestStop();
        g_stopRequested = 1;
        return;
    }
    // Closing the result page is Finish by another way.
    if (g_runState == RUN_STATE_FINISHED) {
        OnFinishClicked();
        return;
    }
    EndCancelled(SetupEnd::Cancelled);
}

void SetupDialog::OnFinishClicked() {
    g_runState = RUN_STATE_RUNNING;
    SetupController* controller = Controller();
    // After a failed run the finish list (which typically starts the
    // product) has nothing to finish.
    if (runOk_) controller->RunFinishList();
    controller->Cleanup();
    g_runState = RUN_STATE_FINISHED;
    EndCancelled(SetupEnd::RunEnded);
}

void SetupDialog::OnProgress(WPARAM position) {
    progress_.Show(true);
    progress_.SetPos(static_cast<int>(position));
}

void SetupDialog::OnStep() {
    const std::u16string step = task_.step.Take();
    // A stop or a rollback says so in the message, and that stays.
    if (g_runState != RUN_STATE_RUNNING || runEnded_ || rollingBack_ || g_stopRequested == 1) return;
    ShowMessage(RunningMessage(runningTip_, step));
}

void SetupDialog::OnRunEnded(bool ok, bool stopped) {
    if (stopped) {
        runStopped_ = true;
        DialogBase::EndDialog(IDCANCEL);
        return;
    }
    runEnded_ = true;
    runOk_ = ok;

    SetupController* controller = Controller();
    const bool installLook = IsInstallLook(controller);
    // The result text comes first: whoever sees Finish (a user, or a tool
    // that drives the wizard) reads the outcome beside it.
    const char* resultKey = installLook ? (ok ? "IDS_INSTALL_OK" : "IDS_INSTALL_FAILED")
                                        : (ok ? "IDS_UNINSTALL_OK" : "IDS_UNINSTALL_FAILED");
    SetItemText(IDC_MESSAGE_TEXT, resultKey);
    ShowItem(Handle(), installLook ? IDC_INSTALL_BUTTON : IDC_UNINSTALL_BUTTON, false);
    ShowItem(Handle(), IDC_CANCEL_BUTTON, false);
    ShowItem(Handle(), IDC_FINISH_BUTTON, true);

    // A silent run has finished and cleaned up on the worker already. Cancel
    // (or the close box) that came after the last action but before the
    // result page replaced the Cancel button closes the wizard as asked.
    if (controller->IsSilent() || g_stopRequested == 1) DialogBase::EndDialog(IDCANCEL);
    g_runState = RUN_STATE_FINISHED;
}

void SetupDialog::OnPaint() {
    HWND hwnd = Handle();
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(hwnd, &client);
    if (IsIconic(hwnd)) {
        SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
        int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
        DrawIcon(dc, x, y, icon_);
    } else {
        // The background is already erased by BeginPaint; the logo goes on top.
        RECT area;
        GetWindowRect(Item(IDC_LOGO_FRAME), &area);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&area), 2);
        EncodedString path;
        Controller()->GetPackageDir(path);
        path.AppendWide(Controller()->LogoPath());
        PaintLogo(dc, area, W(path.Wide()), true);
    }
    EndPaint(hwnd, &paint);
}

void PaintLogo(HDC dc, const RECT& rect, const wchar_t* path, bool enlarge) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (bitmap == nullptr) return;
    BITMAP info;
    if (GetObjectW(bitmap, sizeof info, &info) == sizeof info) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory != nullptr) {
            HGDIOBJ previous = SelectObject(memory, bitmap);
            SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, 0, 0, nullptr);  // required after choosing HALFTONE
            LogoPlacement place =
                PlaceLogo(info.bmWidth, info.bmHeight, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, enlarge);
            if (place.width > 0 && place.height > 0) {
                StretchBlt(dc, place.x, place.y, place.width, place.height, memory, 0, 0,
                           info.bmWidth, info.bmHeight, SRCCOPY);
            }
            SelectObject(memory, previous);
            DeleteDC(memory);
        }
    }
    DeleteObject(bitmap);
}

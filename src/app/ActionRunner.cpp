// Running the script's action lists: the main list of the run mode with
// the progress callback, the finish list without it.
#include "app/ActionRunner.h"

#include <memory>

#include "actions/ActionFactory.h"
#include "actions/SetupAction.h"
#include "app/PendingRestart.h"
#include "app/SetupController.h"
#include "script/ScriptNode.h"

namespace {

// Counts a run as in progress for as long as it lives.
// Also notes whether the run left file operations for the next restart.
class RunningScope {
public:
    RunningScope(std::atomic<int32_t>& counter, std::atomic<bool>& restartNeeded)
        : counter_(counter), restartNeeded_(restartNeeded), pendingBefore_(0) {
        ++counter_;
        pendingBefore_ = PendingRestartOperationsSize();
    }
    ~RunningScope() {
        if (PendingRestartOperationsSize() > pendingBefore_) restartNeeded_ = true;
        --counter_;
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    std::atomic<int32_t>& counter_;
    std::atomic<bool>& restartNeeded_;
    uint32_t pendingBefore_;
};

int Ask(ProgressCallback callback, ActionProgress& progress, PropertyBag* bag) {
    return callback ? callback(&progress, bag) : PROGRESS_ANSWER_CONTINUE;
}

}  // namespace

void SetupController::ShowNoAdminBox() {
    EncodedString caption;
    caption.AssignWide(u"Tips");
    EncodedString text;
    text.AssignWide(u"The program need administrator privileges for running!");
    script.GetString("ProductName", caption);
    script.GetString("IDS_NEED_ADMIN", text);
    const wchar_t* wideText = reinterpret_cast<const wchar_t*>(text.Wide());
    const wchar_t* wideCaption = reinterpret_cast<const wchar_t*>(caption.Wide());
    if (seams.messageBox) {
        seams.messageBox(nullptr, wideText, wideCaption, MB_ICONERROR);
    } else {
        MessageBoxW(nullptr, wideText, wideCaption, MB_ICONERROR);
    }
}

int SetupController::RunActionList(ProgressCallback callback, PropertyBag* bag) {
    RunningScope running(runningLists, restartNeeded);
    ActionProgress progress;

    const int admin = seams.isAdministrator ? seams.isAdministrator() : IsAdministrator();
    if (!admin) {
        ShowNoAdminBox();
        lastRunResult = ERR_FAILED;
        return 0;
    }

    // Repair and upgrade have no list of their own in a setup script: such
    // a run does nothing and says so.
    const char* listName = MainListName(context.mode);
    std::unique_ptr<ScriptNode> descriptions = script.FindSection(DESCRIPTIONS_SECTION, nullptr);
    std::unique_ptr<ScriptNode> list =
        listName ? script.FindSection(ACTION_LIST_ELEMENT, listName) : nullptr;
    if (!descriptions || !list) {
        lastRunResult = ERR_NOT_FOUND;
        return 0;
    }
    if (!factory) {
        lastRunResult = ERR_OUT_OF_MEMORY;
        return 0;
    }

    progress.total = list->ChildCount();
    ResultCode rc = RESULT_OK;
    for (uint32_t index = 0; index < list->ChildCount(); ++index) {
        if (StopRequested()) {
            rc = RESULT_OK;
            break;
        }
        ScriptNode* element = list->ChildAt(index);
        progress.name.AssignAnsi(element->Name());

        std::unique_ptr<SetupAction> action(factory->Create(element));
        if (!action) {
            progress.result = PROGRESS_NO_ACTION_KIND;
            Ask(callback, progress, bag);
            rc = ERR_NOT_FOUND;
            break;
        }

        bool repeat;
        bool leave = false;
        do {
            repeat = false;
            progress.phase = PROGRESS_PHASE_BEFORE;
            progress.result = RESULT_OK;
            rc = action->Describe(descriptions.get(), context, progress.description);
            if (rc != RESULT_OK) {
                leave = true;
                break;
            }
            if (Ask(callback, progress, bag) == PROGRESS_ANSWER_ABORT) {
                rc = ERR_CANCELLED;
                leave = true;
                break;
            }

            rc = action->Execute(context);
            progress.result = rc;
            progress.phase = PROGRESS_PHASE_AFTER;
            ++progress.done;

            if (!callback) break;  // the action's own result stands
            const int answer = callback(&progress, bag);
            if (answer == PROGRESS_ANSWER_REPEAT) {
                --progress.done;
                repeat = true;
            } else if (answer == PROGRESS_ANSWER_ABORT) {
                rc = ERR_CANCELLED;
                leave = true;
            } else {
                rc = RESULT_OK;  // the callback forgives a failure
            }
        } while (repeat);
        if (leave) break;
    }

    lastRunResult = rc;
    return rc == RESULT_OK ? 1 : 0;
}

int SetupController::RunFinishList() {
    RunningScope running(runningLists, restartNeeded);
    const char* listName = FinishListName(context.mode);
    std::unique_ptr<ScriptNode> list =
        listName ? script.FindSection(ACTION_LIST_ELEMENT, listName) : nullptr;
    if (!list) return 0;
    if (!factory) return 0;

    ResultCode rc = RESULT_OK;
    for (uint32_t index = 0; index < list->ChildCount(); ++index) {
        if (StopRequested()) {
            rc = RESULT_OK;
            break;
        }
        std::unique_ptr<SetupAction> action(factory->Create(list->ChildAt(index)));
        if (!action) continue;  // unknown elements are passed over here
        rc = action->Execute(context);
        action.reset();
        if (rc != RESULT_OK) break;
    }
    return rc == RESULT_OK ? 1 : 0;
}

int SetupController::IsAdministrator() {
    if (!ImpersonateSelf(SecurityImpersonation)) return 0;

    BOOL member = FALSE;
    bool ok = false;
    HANDLE token = nullptr;
    PSID administrators = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL acl = nullptr;

    do {
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
            if (GetLastError() != ERROR_NO_TOKEN) break;
            if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) break;
        }
        SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
        if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                      DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                      &administrators)) {
            break;
        }

        // A descriptor that grants access 1 to the Administrators only; the
        // access check against the token then tells membership.
        const DWORD accessRead = 1;
        const DWORD accessWrite = 2;
        descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        if (!descriptor) break;
        if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) break;
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) +
                              GetLengthSid(administrators);
        acl = static_cast<PACL>(LocalAlloc(LPTR, aclSize));
        if (!acl) break;
        if (!InitializeAcl(acl, aclSize, ACL_REVISION2)) break;
        if (!AddAccessAllowedAce(acl, ACL_REVISION2, accessRead | accessWrite, administrators))
            break;
        if (!SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE)) break;
        if (!SetSecurityDescriptorGroup(descriptor, administrators, FALSE)) break;
        if (!SetSecurityDescriptorOwner(descriptor, administrators, FALSE)) break;
        if (!IsValidSecurityDescriptor(descriptor)) break;

        GENERIC_MAPPING mapping = {};
        mapping.GenericRead = accessRead;
        mapping.GenericWrite = accessWrite;
        mapping.GenericExecute = 0;
        mapping.GenericAll = accessRead | accessWrite;
        PRIVILEGE_SET privileges = {};
        DWORD privilegesSize = sizeof(privileges);
        DWORD granted = 0;
        if (!AccessCheck(descriptor, token, accessRead, &mapping, &privileges, &privilegesSize,
                         &granted, &member)) {
            member = FALSE;
            break;
        }
        ok = true;
    } while (false);

    if (token) CloseHandle(token);
    if (acl) LocalFree(acl);
    if (descriptor) LocalFree(descriptor);
    if (administrators) FreeSid(administrators);
    if (!RevertToSelf()) return 0;
    return ok && member ? 1 : 0;
}

#include "actions/CreateShortcutAction.h"

#include "script/AttributeReader.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "actions/FileActionsCommon.h"
#include "actions/SetupContext.h"
#include "sysutil/ShortcutFile.h"

namespace {

// The folders in the order they are tried; a folder whose path contains
// another's must come before it (Startup lies in the Programs menu, which
// lies in the Start menu). A per-machine run puts its shortcuts where every
// account sees them; a per-user run only into its user's own folders,
// which it may write without elevation.
const int kMachineFolders[] = {SHORTCUT_FOLDER_STARTUP, SHORTCUT_FOLDER_PROGRAMS, SHORTCUT_FOLDER_STARTMENU,
                               SHORTCUT_FOLDER_DESKTOP};
const int kUserFolders[] = {SHORTCUT_FOLDER_USER_STARTUP, SHORTCUT_FOLDER_USER_PROGRAMS,
                            SHORTCUT_FOLDER_USER_STARTMENU, SHORTCUT_FOLDER_USER_DESKTOP};

// The first folder of the run's scope whose default path occurs in
// `rootPath`; 0 when none.
int SelectFolder(const wchar_t* rootPath, InstallScope scope) {
    const int* const folders = scope == RUN_SCOPE_USER ? kUserFolders : kMachineFolders;
    for (size_t i = 0; i < 4; ++i) {
        const int csidl = folders[i];
        wchar_t path[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, path)) || !path[0]) continue;
        if (std::wcsstr(rootPath, path)) return csidl;
    }
    return 0;
}

}  // namespace

CreateShortcutAction::CreateShortcutAction(ScriptNode* node) : SetupAction(node), iconIndex_(0) {}

CreateShortcutAction::~CreateShortcutAction() {}

ResultCode CreateShortcutAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "CreateShortcut");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("RootPath", rootPath_);
    if (rc == RESULT_OK) rc = reader.Text("Name", name_);
    if (rc == RESULT_OK) rc = reader.Text("Src", target_);
    if (rc == RESULT_OK) rc = reader.Text("SubDirName", subDirName_);
    if (rc == RESULT_OK) rc = reader.Text("Icon", icon_);
    if (rc == RESULT_OK) rc = reader.Text("CmdLine", arguments_);
    if (rc != RESULT_OK) return rc;
    iconIndex_ = reader.Int("Index");
    return RESULT_OK;
}

ResultCode CreateShortcutAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                          EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    EncodedString path(rootPath_);
    path.AppendWide(u"\\");
    path.Append(subDirName_);
    path.AppendWide(u"\\");
    path.Append(name_);
    return DescribeFromTemplate(descriptions, "CreateShortcut", out, {{u"$[path]", path}});
}

ResultCode CreateShortcutAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    int csidl = SelectFolder(fileaction::Wide(rootPath_), context.scope);
    if (csidl == 0) return ERROR_INVALID_PARAMETER;
    rc = CreateShortcutFile(csidl, subDirName_.Wide(), name_.Wide(), target_.Wide(), icon_.Wide(), iconIndex_,
                            arguments_.Wide());
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return rc;
}

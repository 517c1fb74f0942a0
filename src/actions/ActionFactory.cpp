#include "actions/ActionFactory.h"

#include <cstring>

#include "actions/AddRegisterAction.h"
#include "actions/AddTrustedSiteAction.h"
#include "actions/CreateShortcutAction.h"
#include "actions/DelDirAction.h"
#include "actions/DelFileAction.h"
#include "actions/DelRegisterAction.h"
#include "actions/DelTrustedSiteAction.h"
#include "actions/FileAction.h"
#include "actions/RegCertFileAction.h"
#include "actions/UnRegCertAction.h"
#include "actions/KillProcessAction.h"
#include "actions/RunRegFileAction.h"
#include "actions/SetAppTaskSchedulerAction.h"
#include "actions/StartProcessAction.h"
#include "script/ScriptNode.h"

namespace {

struct Kind {
    const char* name;
    ActionCreator creator;  // null: the kind is not built yet and stays unregistered
};

// Every action kind, in the order the factory registers them. A line gets
// its creator, CreateAction<KindAction>, with the change that builds the
// class; until then the name stays unregistered. The last column says which
// kinds hold redirection off while they live (FsRedirectionOff); the others
// leave it alone.
const Kind kKinds[] = {
    {"KillProcess", CreateAction<KillProcessAction>},  // KillProcessAction          redirection off
    {"StartProcess", CreateAction<StartProcessAction>},  // StartProcessAction
    {"File", CreateAction<FileAction>},         // FileAction                 redirection off
    {"DelFile", CreateAction<DelFileAction>},   // DelFileAction              redirection off
    {"DelDir", CreateAction<DelDirAction>},     // DelDirAction               redirection off
    {"CreateShortcut", CreateAction<CreateShortcutAction>},  // CreateShortcutAction  redirection off
    {"AddRegister", CreateAction<AddRegisterAction>},  // AddRegisterAction          redirection off
    {"RunRegFile", CreateAction<RunRegFileAction>},    // RunRegFileAction           redirection off
    {"DelRegister", CreateAction<DelRegisterAction>},  // DelRegisterAction          redirection off
    {"AddTrustedSite", CreateAction<AddTrustedSiteAction>},  // AddTrustedSiteAction
    {"DelTrustedSite", CreateAction<DelTrustedSiteAction>},  // DelTrustedSiteAction
    {"RegCertFile", CreateAction<RegCertFileAction>},  // RegCertFileAction
    {"UnRegCert", CreateAction<UnRegCertAction>},      // UnRegCertAction
    {"SetAppTaskScheduler", CreateAction<SetAppTaskSchedulerAction>},  // SetAppTaskSchedulerAction
};

}  // namespace

ActionFactory::ActionFactory() : count_(0), entries_() {
    for (const Kind& kind : kKinds) {
        if (kind.creator) Register(kind.name, kind.creator);
    }
}

ActionFactory::~ActionFactory() {}

int ActionFactory::Register(const char* name, ActionCreator creator) {
    if (count_ >= kMaxKinds || !name || !name[0] || !creator) return 0;
    Entry& entry = entries_[count_];
    size_t length = 0;
    while (length < kMaxNameLength && name[length]) ++length;
    std::memcpy(entry.name, name, length);
    entry.name[length] = '\0';
    entry.creator = creator;
    ++count_;
    return 1;
}

SetupAction* ActionFactory::Create(ScriptNode* node) const {
    const char* name = node ? node->Name() : nullptr;
    if (!name) return nullptr;
    for (uint32_t i = 0; i < count_; ++i) {
        if (std::strcmp(entries_[i].name, name) == 0) return entries_[i].creator(node);
    }
    return nullptr;
}

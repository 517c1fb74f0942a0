#include "actions/KillProcessAction.h"

#include "script/AttributeReader.h"

#include <windows.h>

#include "script/ScriptNode.h"
#include "sysutil/Handles.h"
#include "sysutil/ProcessUtils.h"

namespace {

// Why KillProcessById could not end the process: the system's error when
// the process cannot be opened as it opens it, ERROR_TIMEOUT when it still
// runs, 0 when it has ended after all.
ResultCode ReasonProcessLives(uint32_t processId) {
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
    if (!process) {
        const DWORD error = GetLastError();
        return error != 0 ? error : ERR_FAILED;
    }
    return WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0 ? RESULT_OK : ERROR_TIMEOUT;
}

}  // namespace

KillProcessAction::KillProcessAction(ScriptNode* node) : SetupAction(node), processId_(0) {}

KillProcessAction::~KillProcessAction() {}

ResultCode KillProcessAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "KillProcess");
    name_ = EncodedString();
    processId_ = 0;
    ResultCode rc = reader.Check();
    if (rc != RESULT_OK) return rc;
    // A name wins over a process id.
    if (reader.Has("Name")) return reader.Text("Name", name_);
    processId_ = reader.Int("Pid");
    return RESULT_OK;
}

ResultCode KillProcessAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                       EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    const EncodedString shown = name_.IsEmpty() ? EncodedString::FromInt(processId_) : name_;
    return DescribeFromTemplate(descriptions, "KillProcess", out, {{u"$[pname]", shown}});
}

ResultCode KillProcessAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    if (!name_.IsEmpty()) return KillProcessesByPath(name_.Wide());
    const uint32_t processId = static_cast<uint32_t>(processId_);
    if (KillProcessById(processId)) return RESULT_OK;
    return ReasonProcessLives(processId);
}

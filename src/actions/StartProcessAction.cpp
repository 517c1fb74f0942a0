/*
 * Carries out a StartProcess element. Parsing reads Src as text and CmdLine as raw bytes converted
 * from UTF-8, plus the Silent and Wait flags. Describe appends the command line and both flags to
 * the template text. Execute hands all of them to LaunchProcess.
 */
#include "actions/StartProcessAction.h"

#include "script/AttributeReader.h"

#include "script/ScriptNode.h"
#include "sysutil/ProcessUtils.h"

namespace {

// 65001 is the Windows code page number for UTF-8. It is passed as both code-page arguments of
// FromText.
constexpr uint32_t kUtf8 = 65001;

}  // namespace

StartProcessAction::StartProcessAction(ScriptNode* node)
    : SetupAction(node), silent_(true), wait_(false) {}

StartProcessAction::~StartProcessAction() {}

ResultCode StartProcessAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "StartProcess");
    // Clearing first means a Parse(1) whose Src read fails keeps no path from an earlier parse.
    source_ = EncodedString();
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Src", source_);
    if (rc != RESULT_OK) return rc;
    // The command line is taken as UTF-8 whatever the script's encoding.
    const char* commandLine = reader.Raw("CmdLine");
    // A null from Raw, when CmdLine is absent, leaves the command line empty rather than
    // converting anything.
    commandLine_ = commandLine ? EncodedString::FromText(commandLine, kUtf8, kUtf8) : EncodedString();
    silent_ = reader.Bool("Silent") != 0;
    wait_ = reader.Bool("Wait") != 0;
    return RESULT_OK;
}

ResultCode StartProcessAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                        EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    rc = DescribeFromTemplate(descriptions, "StartProcess", out, {{u"$[src]", source_}});
    if (rc != RESULT_OK) return rc;
    // For example, CmdLine "/S", Silent true and Wait false give the template text followed by `
    // CmdLine="/S" Silent="true" Wait="false"`.
    if (!commandLine_.IsEmpty()) {
        out.AppendWide(u" CmdLine=\"");
        out.Append(commandLine_);
        out.AppendWide(u"\"");
    }
    out.AppendWide(silent_ ? u" Silent=\"true\"" : u" Silent=\"false\"");
    out.AppendWide(wait_ ? u" Wait=\"true\"" : u" Wait=\"false\"");
    return RESULT_OK;
}

ResultCode StartProcessAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // Wait becomes the timeout INFINITE. Without Wait the timeout is 0.
    return LaunchProcess(source_.Wide(), commandLine_.Wide(), silent_, wait_ ? INFINITE : 0);
}

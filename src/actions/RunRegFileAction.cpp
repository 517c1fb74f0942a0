/*
 * Carries out a RunRegFile element. Parsing reads Src and os as text and Key64 as a bool. Describe
 * and Execute both parse first. Execute passes over an element meant for the other kind of
 * Windows. In a per-user run it refuses a file that names a root outside the current user.
 * Otherwise it hands the file to ImportRegFile.
 */
#include "actions/RunRegFileAction.h"

#include "script/AttributeReader.h"

#include "actions/RegistryActionsCommon.h"
#include "actions/SetupContext.h"
#include "appcore/LogFile.h"
#include "platform/WindowsVersion.h"
#include "sysutil/RegFileImport.h"

RunRegFileAction::RunRegFileAction(ScriptNode* node) : SetupAction(node), key64_(0) {}

RunRegFileAction::~RunRegFileAction() {}

ResultCode RunRegFileAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "RunRegFile");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Src", source_);
    if (rc == RESULT_OK) rc = reader.Text("os", os_);
    // Key64 is read even after a text attribute has failed. Its value never changes `rc`, so a
    // missing or odd Key64 cannot fail the parse.
    key64_ = reader.Bool("Key64");
    return rc;
}

ResultCode RunRegFileAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                      EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    return DescribeFromTemplate(descriptions, "RunRegFile", out, {{u"$[src]", source_}});
}

ResultCode RunRegFileAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // The element's bitness must match the system's. With no os attribute on 64-bit Windows, false
    // differs from true, so 0 is returned without importing.
    if (regaction::IsFor64BitOnly(os_) != IsWindows64()) return RESULT_OK;
    if (context.scope == RUN_SCOPE_USER) {
        // A per-user run changes only its user's registry: a script that
        // names any other root is not imported, and the run ends.
        std::u16string other;
        // A failure while scanning the file ends the action with that failure. An empty `other`
        // lets the import go on.
        rc = FindRegFileKeyOutsideUser(source_.Wide(), other);
        if (rc != RESULT_OK) return rc;
        if (!other.empty()) {
            LogText(u"A per-user installation imports only keys of HKEY_CURRENT_USER: " + source_.WideString() +
                    u" names " + other);
            // The message names both the file and the root it found.
            return ERROR_ACCESS_DENIED;
        }
    }
    return ImportRegFile(source_.Wide(), key64_);
}

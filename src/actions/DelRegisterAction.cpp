/*
 * Reads the DelRegister element's attributes, then either describes the action from its template
 * or deletes a registry value or key tree at a location built for the run's scope. Describe and
 * Execute each parse first and return a parse failure unchanged, so a malformed element neither
 * describes nor deletes anything.
 */
#include "actions/DelRegisterAction.h"

#include "script/AttributeReader.h"

#include "actions/RegistryActionsCommon.h"
#include "actions/SetupContext.h"
#include "platform/WindowsVersion.h"
#include "sysutil/RegistryOps.h"

DelRegisterAction::DelRegisterAction(ScriptNode* node) : SetupAction(node), key64_(0) {}

DelRegisterAction::~DelRegisterAction() {}

ResultCode DelRegisterAction::ParseAttributes() {
    const AttributeReader reader(*Node(), "DelRegister");
    ResultCode rc = reader.Check();
    if (rc == RESULT_OK) rc = reader.Text("Root", root_);
    if (rc == RESULT_OK) rc = reader.Text("SubKey", subKey_);
    if (rc == RESULT_OK) rc = reader.Text("ValueName", valueName_);
    if (rc == RESULT_OK) rc = reader.Text("os", os_);
    // Key64 is read even after a text attribute has failed; rc still carries that earlier failure.
    key64_ = reader.Bool("Key64");
    return rc;
}

ResultCode DelRegisterAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                       EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    const EncodedString path = regaction::DescribedPath(root_, subKey_, valueName_);
    rc = DescribeFromTemplate(descriptions, "DelRegister", out, {{u"$[path]", path}});
    if (rc != RESULT_OK) return rc;
    out.AppendWide(key64_ == 1 ? u" m_b64Key=true" : u" m_b64Key=false");
    return RESULT_OK;
}

ResultCode DelRegisterAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    if (regaction::IsFor64BitOnly(os_) && !IsWindows64()) return RESULT_OK;
    const RegistryLocation location = regaction::MakeLocation(root_, subKey_, valueName_, key64_, context.scope);
    // An empty ValueName falls through to deleting the whole key tree, not a value.
    if (!valueName_.IsEmpty()) return DeleteRegistryValue(&location);
    return DeleteRegistryTree(&location);
}

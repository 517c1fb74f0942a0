/*
 * Turns an <AddRegister> element into one registry write. ParseAttributes fills the fields.
 * Describe puts the Root\SubKey\ValueName path into the "AddRegister" template. Execute converts
 * ValueData according to ValueType and writes it at a location built from the fields, Key64 and
 * the run's scope. Describe and Execute both begin with Parse(0) and return its failure unchanged.
 */
#include "actions/AddRegisterAction.h"

#include "script/AttributeReader.h"

#include <vector>

#include "actions/RegistryActionsCommon.h"
#include "actions/SetupContext.h"
#include "platform/WindowsVersion.h"
#include "sysutil/RegistryOps.h"
#include "sysutil/RegistryValueText.h"

AddRegisterAction::AddRegisterAction(ScriptNode* node) : SetupAction(node), key64_(0) {}

AddRegisterAction::~AddRegisterAction() {}

ResultCode AddRegisterAction::ParseAttributes() {
    // Every field is read before the element is judged, so that a missing
    // ValueData leaves the rest of the element read.
    const AttributeReader reader(*Node(), "AddRegister");
    ResultCode rc = reader.Text("Root", root_);
    if (rc == RESULT_OK) rc = reader.Text("SubKey", subKey_);
    if (rc == RESULT_OK) rc = reader.Text("ValueName", valueName_);
    if (rc == RESULT_OK) rc = reader.Text("ValueType", valueType_);
    if (rc == RESULT_OK) rc = reader.Text("ValueData", valueData_);
    if (rc == RESULT_OK) rc = reader.Text("os", os_);
    // Key64 is read whatever the text reads returned, so the field is set even when one of them
    // failed.
    key64_ = reader.Bool("Key64");
    // Check runs only when every text read succeeded; otherwise the first failing read's code is
    // the result.
    return rc == RESULT_OK ? reader.Check() : rc;
}

ResultCode AddRegisterAction::Describe(ScriptNode* descriptions, const SetupContext& context,
                                       EncodedString& out) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    const EncodedString path = regaction::DescribedPath(root_, subKey_, valueName_);
    return DescribeFromTemplate(descriptions, "AddRegister", out, {{u"$[path]", path}});
}

ResultCode AddRegisterAction::Execute(const SetupContext& context) {
    ResultCode rc = Parse(0);
    if (rc != RESULT_OK) return rc;
    // On 32-bit Windows an os64 element writes nothing and reports success.
    if (regaction::IsFor64BitOnly(os_) && !IsWindows64()) return RESULT_OK;
    const RegistryLocation location = regaction::MakeLocation(root_, subKey_, valueName_, key64_, context.scope);
    const std::u16string& type = valueType_.WideString();
    if (type == u"REG_SZ") {
        return WriteRegistryString(&location, valueData_.WideString());
    }
    if (type == u"REG_DWORD") {
        return WriteRegistryDword(&location, RegistryDwordFromText(valueData_.Ansi()));
    }
    if (type == u"REG_BINARY") {
        std::vector<uint8_t> bytes;
        // A conversion failure returns here, before the location is written, so a bad hex string
        // leaves the registry untouched.
        rc = RegistryBinaryFromHex(valueData_.Ansi(), bytes);
        if (rc != RESULT_OK) return rc;
        return WriteRegistryBinary(&location, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // Without ValueType nothing is written (Parse refuses any other type).
    return RESULT_OK;
}

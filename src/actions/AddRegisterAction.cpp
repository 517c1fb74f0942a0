#include "actions/AddRegisterAction.h"

#include <vector>

#include "actions/RegistryActionsCommon.h"
#include "platform/WindowsVersion.h"
#include "sysutil/RegistryOps.h"
#include "sysutil/RegistryValueText.h"

AddRegisterAction::AddRegisterAction(ScriptNode* node) : SetupAction(node), key64_(0) {}

AddRegisterAction::~AddRegisterAction() {}

ResultCode AddRegisterAction::ParseAttributes() {
    const ScriptNode& node = *Node();
    ResultCode rc = regaction::ReadRequiredText(node, "Root", root_);
    if (rc != RESULT_OK) return rc;
    rc = regaction::ReadRequiredText(node, "SubKey", subKey_);
    if (rc != RESULT_OK) return rc;
    regaction::ReadOptionalText(node, "ValueName", valueName_);
    regaction::ReadOptionalText(node, "ValueType", valueType_);
    const ResultCode dataResult = regaction::ReadRequiredText(node, "ValueData", valueData_);
    key64_ = node.GetAttributeBool("Key64", 0);
    regaction::ReadOptionalText(node, "os", os_);
    return dataResult;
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
    if (regaction::IsFor64BitOnly(os_) && !IsWindows64()) return RESULT_OK;
    const RegistryLocation location = regaction::MakeLocation(root_, subKey_, valueName_, key64_);
    const std::u16string& type = valueType_.WideString();
    if (type == u"REG_SZ") {
        return WriteRegistryString(&location, valueData_.WideString());
    }
    if (type == u"REG_DWORD") {
        return WriteRegistryDword(&location, RegistryDwordFromText(valueData_.Ansi()));
    }
    if (type == u"REG_BINARY") {
        std::vector<uint8_t> bytes;
        rc = RegistryBinaryFromHex(valueData_.Ansi(), bytes);
        if (rc != RESULT_OK) return rc;
        return WriteRegistryBinary(&location, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // A type the system does not know (also one written in lower case)
    // writes nothing and is no failure.
    return RESULT_OK;
}

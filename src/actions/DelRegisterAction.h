#pragma once
// <DelRegister>: deletes one registry value or, without a value name, a key
// with all its sub-keys.
//
//   Attribute    Kind                       Absent        Meaning
//   "Root"       text, required, not empty  parse fails   one of the five predefined key names, exactly
//   "SubKey"     text, required, not empty  parse fails   key path below the root
//   "ValueName"  text                       key tree      value to delete; absent or empty deletes
//                                                         the key SubKey with all its sub-keys
//   "Key64"      bool                       false         the 64-bit registry view (64-bit Windows)
//   "os"         text                       no condition  "os64": only on 64-bit Windows
//
// Description template "DelRegister", placeholder $[path] (Root\SubKey\ValueName);
// ' m_b64Key=true' or ' m_b64Key=false' is appended.
// Redirection is off while the action lives.
#include <cstdint>

#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class DelRegisterAction : public SetupAction {
public:
    explicit DelRegisterAction(ScriptNode* node);
    ~DelRegisterAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    // Parse(0); nothing (0) when os is "os64" on 32-bit Windows; otherwise
    // the result of the deletion, 2 when the key or the value does not exist.
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Root() const { return root_; }
    const EncodedString& SubKey() const { return subKey_; }
    const EncodedString& ValueName() const { return valueName_; }
    int32_t Key64() const { return key64_; }
    const EncodedString& Os() const { return os_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString root_;
    EncodedString subKey_;
    EncodedString valueName_;
    int32_t key64_;
    EncodedString os_;
    FsRedirectionOff redirectionOff_;  // last: off for the action's whole life
};

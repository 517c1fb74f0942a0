#pragma once
// <AddRegister>: writes one registry value, creating every key of its path
// that does not exist yet.
//
//   Attribute    Kind                       Absent        Meaning
//   "Root"       text, required, not empty  parse fails   "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
//                                                         "HKEY_LOCAL_MACHINE", "HKEY_USERS" or
//                                                         "HKEY_CURRENT_CONFIG", exactly
//   "SubKey"     text, required, not empty  parse fails   key path below the root
//   "ValueName"  text                       default value value to write (empty: the default value)
//   "ValueType"  text                       nothing written "REG_SZ", "REG_DWORD" or "REG_BINARY",
//                                                         exactly; any other type writes nothing
//   "ValueData"  text, required, not empty  parse fails   the data: the text itself, a decimal
//                                                         number (read as atoi reads), or
//                                                         hexadecimal digit pairs
//   "Key64"      bool                       false         the 64-bit registry view (64-bit Windows)
//   "os"         text                       no condition  "os64": only on 64-bit Windows
//
// Description template "AddRegister", placeholder $[path] (Root\SubKey\ValueName).
// Redirection is off while the action lives.
#include <cstdint>

#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class AddRegisterAction : public SetupAction {
public:
    explicit AddRegisterAction(ScriptNode* node);
    ~AddRegisterAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    // Parse(0); nothing (0) when os is "os64" on 32-bit Windows or the type
    // is none of the three; otherwise the result of the write (the invalid-
    // handle error for an unknown root, ERR_INVALID_PARAMETER for binary
    // data that is not hexadecimal, nothing written then).
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Root() const { return root_; }
    const EncodedString& SubKey() const { return subKey_; }
    const EncodedString& ValueName() const { return valueName_; }
    const EncodedString& ValueType() const { return valueType_; }
    const EncodedString& ValueData() const { return valueData_; }
    int32_t Key64() const { return key64_; }
    const EncodedString& Os() const { return os_; }

protected:
    // Root and SubKey stop the reading when they fail; a missing or empty
    // ValueData is the result, but Key64 and os are still read.
    ResultCode ParseAttributes() override;

private:
    EncodedString root_;
    EncodedString subKey_;
    EncodedString valueName_;
    EncodedString valueType_;
    EncodedString valueData_;
    int32_t key64_;
    EncodedString os_;
    FsRedirectionOff redirectionOff_;  // last: off for the action's whole life
};

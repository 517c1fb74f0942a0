#pragma once
// Small pieces the file actions (<File>, <DelFile>, <DelDir>) share.
#include "ResultCode.h"
#include "platform/WindowsVersion.h"
#include "script/ScriptNode.h"
#include "text/EncodedString.h"

namespace fileaction {

// A required text attribute: the XML layer's ERR_XML_NO_ATTRIBUTE when it
// is absent, ERR_INVALID_PARAMETER when it is empty.
inline ResultCode ReadRequiredText(const ScriptNode& node, const char* name, EncodedString& out) {
    ResultCode rc = node.GetAttribute(name, out);
    if (rc != RESULT_OK) return rc;
    return out.IsEmpty() ? ERR_INVALID_PARAMETER : RESULT_OK;
}

// An optional text attribute; absent leaves `out` empty and is no error.
inline ResultCode ReadOptionalText(const ScriptNode& node, const char* name, EncodedString& out) {
    out = EncodedString();
    ResultCode rc = node.GetAttribute(name, out);
    return rc == ERR_XML_NO_ATTRIBUTE ? RESULT_OK : rc;
}

// "os64", compared exactly: the element is meant for 64-bit Windows only.
inline bool IsFor64BitOnly(const EncodedString& os) {
    return os.WideString() == u"os64";
}

inline const wchar_t* Wide(const EncodedString& text) {
    return reinterpret_cast<const wchar_t*>(text.Wide());
}

}  // namespace fileaction

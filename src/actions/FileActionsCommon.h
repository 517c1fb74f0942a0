#pragma once
// Small pieces the file actions (<File>, <DelFile>, <DelDir>) share.
#include "ResultCode.h"
#include "platform/WindowsVersion.h"
#include "script/ScriptNode.h"
#include "text/EncodedString.h"

namespace fileaction {

// "os64", compared exactly: the element is meant for 64-bit Windows only.
inline bool IsFor64BitOnly(const EncodedString& os) {
    return os.WideString() == u"os64";
}

inline const wchar_t* Wide(const EncodedString& text) {
    return reinterpret_cast<const wchar_t*>(text.Wide());
}

}  // namespace fileaction

#pragma once
// Small pieces the registry actions (<AddRegister>, <DelRegister>,
// <RunRegFile>) share: how they build the registry location they work on.
#include "ResultCode.h"
#include "script/ScriptNode.h"
#include "sysutil/RegistryOps.h"
#include "text/EncodedString.h"

namespace regaction {

// "os64", compared exactly: the element is meant for 64-bit Windows only.
inline bool IsFor64BitOnly(const EncodedString& os) {
    return os.WideString() == u"os64";
}

// Root, "\", SubKey, "\", ValueName: the "$[path]" of a description. An
// empty value name leaves the path ending in "\".
inline EncodedString DescribedPath(const EncodedString& root, const EncodedString& subKey,
                                   const EncodedString& valueName) {
    EncodedString path = root;
    path.AppendWide(u"\\");
    path.Append(subKey);
    path.AppendWide(u"\\");
    path.Append(valueName);
    return path;
}

// The location of an element: a root named other than exactly one of the
// five predefined keys is null, and the registry call then fails with the
// invalid-handle error.
inline RegistryLocation MakeLocation(const EncodedString& root, const EncodedString& subKey,
                                     const EncodedString& valueName, int32_t key64) {
    RegistryLocation location;
    location.root = RegistryRootKey(root.WideString());
    location.subKey = subKey.WideString();
    location.valueName = valueName.WideString();
    location.key64 = key64;
    return location;
}

}  // namespace regaction

#pragma once
// Small pieces the registry actions (<AddRegister>, <DelRegister>,
// <RunRegFile>) share: how they build the registry location they work on.
#include <string>

#include "ResultCode.h"
#include "appcore/InstallScope.h"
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

// The root a script names "HKEY_SCOPE": the one of the run's scope, so that
// one script writes per user or per machine as the run installs.
constexpr char16_t kScopeRootName[] = u"HKEY_SCOPE";

// The key a root name stands for in a run of `scope`: HKEY_SCOPE is
// HKEY_CURRENT_USER for a per-user run and HKEY_LOCAL_MACHINE for a
// per-machine one; the five predefined names are their keys; any other
// name is null.
inline HKEY RootKeyOfRun(const std::u16string& name, InstallScope scope) {
    if (name == kScopeRootName) return scope == RUN_SCOPE_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    return RegistryRootKey(name);
}

// The location of an element in a run of `scope`: a root named other than
// exactly HKEY_SCOPE or one of the five predefined keys is null, and the
// registry call then fails with the invalid-handle error.
inline RegistryLocation MakeLocation(const EncodedString& root, const EncodedString& subKey,
                                     const EncodedString& valueName, int32_t key64, InstallScope scope) {
    RegistryLocation location;
    location.root = RootKeyOfRun(root.WideString(), scope);
    location.subKey = subKey.WideString();
    location.valueName = valueName.WideString();
    location.key64 = key64;
    return location;
}

}  // namespace regaction

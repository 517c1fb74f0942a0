#pragma once
// <RunRegFile>: imports a registry script (.reg file) with the system's
// registry editor, silently.
//
//   Attribute  Kind                       Absent        Meaning
//   "Src"      text, required, not empty  parse fails   path of the .reg file
//   "Key64"    bool                       false         64-bit Windows: the 64-bit editor
//                                                       (64-bit view) instead of the 32-bit one
//   "os"       text                       32-bit only   "os64": runs on 64-bit Windows only;
//                                                       anything else, or none: on 32-bit Windows only
//
// Unlike the other registry elements, one without os="os64" does nothing on
// 64-bit Windows: a script carries one element per kind of Windows.
// Description template "RunRegFile", placeholder $[src].
// Redirection is off while the action lives.
#include <cstdint>

#include "actions/FsRedirectionOff.h"
#include "actions/SetupAction.h"
#include "text/EncodedString.h"

class RunRegFileAction : public SetupAction {
public:
    explicit RunRegFileAction(ScriptNode* node);
    ~RunRegFileAction() override;

    ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                        EncodedString& out) override;
    // Parse(0); 0 without starting anything when the element is not meant
    // for this kind of Windows; otherwise the result of ImportRegFile.
    ResultCode Execute(const SetupContext& context) override;

    const EncodedString& Source() const { return source_; }
    int32_t Key64() const { return key64_; }
    const EncodedString& Os() const { return os_; }

protected:
    ResultCode ParseAttributes() override;

private:
    EncodedString source_;
    int32_t key64_;
    EncodedString os_;
    FsRedirectionOff redirectionOff_;  // last: off for the action's whole life
};

#pragma once
// What a run does about the version that is installed already, decided
// before anything changes:
//
//   install:   nothing or an older version installed: install; the same
//              version: install as a repair; a newer one: the wizard has
//              asked (its Yes/No box), an unattended run refuses
//              (1638) unless /ALLOWDOWNGRADE lets it go on
//   /UPGRADE:  only over an older version: nothing installed 1605, a
//              newer one 1638, the same one runs as a repair
//   /UNINSTALL: nothing installed 1605, nothing run
//   /REPAIR and the other modes: not decided here (the repair checks its
//              version itself)
#include <cstdint>

#include "appcore/InstalledVersion.h"

enum class VersionDecision {
    Install,        // go on
    Downgrade,      // go on over a newer version (allowed or asked)
    Repair,         // go on; the same version is installed
    NotInstalled,   // ERR_PRODUCT_NOT_INSTALLED (exit 1605), nothing run
    VersionDiffers  // ERR_PRODUCT_VERSION_DIFFERS (exit 1638), nothing run
};

struct VersionPolicyInput {
    int32_t mode = 0;  // RunMode
    InstallState installed = INSTALL_STATE_NOT_INSTALLED;
    bool silent = false;          // nobody is asked (/S, /PASSIVE)
    bool allowDowngrade = false;  // /ALLOWDOWNGRADE
};

VersionDecision DecideVersionPolicy(const VersionPolicyInput& input);

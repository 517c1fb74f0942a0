/*
 * Maps the run mode and the installed state to one decision. The silent and downgrade flags are
 * read only for an install over a newer version. /UPGRADE refuses a newer version whatever the
 * flags say, and modes not listed fall to Install.
 */
#include "appcore/VersionPolicy.h"

#include "appcore/RunMode.h"

VersionDecision DecideVersionPolicy(const VersionPolicyInput& input) {
    switch (input.mode) {
    case RUN_MODE_INSTALL:
        switch (input.installed) {
        case INSTALL_STATE_SAME: return VersionDecision::Repair;
        case INSTALL_STATE_NEWER:
            // The wizard asked before it started the run; an unattended run
            // has nobody to ask and keeps the newer version.
            if (input.silent && !input.allowDowngrade) return VersionDecision::VersionDiffers;
            return VersionDecision::Downgrade;
        // Any other state, none installed included, goes on as a plain install.
        default: return VersionDecision::Install;
        }
    case RUN_MODE_UPGRADE:
        switch (input.installed) {
        case INSTALL_STATE_NOT_INSTALLED: return VersionDecision::NotInstalled;
        case INSTALL_STATE_NEWER: return VersionDecision::VersionDiffers;
        case INSTALL_STATE_SAME: return VersionDecision::Repair;
        default: return VersionDecision::Install;
        }
    case RUN_MODE_UNINSTALL:
        return input.installed == INSTALL_STATE_NOT_INSTALLED ? VersionDecision::NotInstalled
                                                              : VersionDecision::Install;
    default: return VersionDecision::Install;
    }
}

// What a run does about the installed version: every run mode against
// every installed state, asked or unattended, with and without
// /ALLOWDOWNGRADE.
#include <gtest/gtest.h>

#include "appcore/RunMode.h"
#include "appcore/VersionPolicy.h"

namespace {

using D = VersionDecision;

TEST(VersionPolicy, ModeByInstalledStateBySilentByAllowDowngrade) {
    const InstallState states[] = {INSTALL_STATE_NOT_INSTALLED, INSTALL_STATE_OLDER, INSTALL_STATE_SAME,
                                   INSTALL_STATE_NEWER};
    // For each mode: the decision per state, as {silent, not silent} and
    // then with /ALLOWDOWNGRADE {silent, not silent}.
    const struct {
        int32_t mode;
        D decision[4][4];
    } table[] = {
        {RUN_MODE_INSTALL,
         {{D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install},
          {D::Repair, D::Repair, D::Repair, D::Repair},
          {D::VersionDiffers, D::Downgrade, D::Downgrade, D::Downgrade}}},
        {RUN_MODE_UPGRADE,
         {{D::NotInstalled, D::NotInstalled, D::NotInstalled, D::NotInstalled},
          {D::Install, D::Install, D::Install, D::Install},
          {D::Repair, D::Repair, D::Repair, D::Repair},
          // An upgrade never goes down, whatever the switches say.
          {D::VersionDiffers, D::VersionDiffers, D::VersionDiffers, D::VersionDiffers}}},
        {RUN_MODE_UNINSTALL,
         {{D::NotInstalled, D::NotInstalled, D::NotInstalled, D::NotInstalled},
          {D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install}}},
        // The repair checks the version itself; /VERIFY changes nothing.
        {RUN_MODE_REPAIR,
         {{D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install}}},
        {RUN_MODE_VERIFY,
         {{D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install},
          {D::Install, D::Install, D::Install, D::Install}}},
    };
    for (const auto& row : table) {
        for (int s = 0; s < 4; ++s) {
            for (int k = 0; k < 4; ++k) {
                VersionPolicyInput input;
                input.mode = row.mode;
                input.installed = states[s];
                input.silent = k % 2 == 0;
                input.allowDowngrade = k >= 2;
                EXPECT_EQ(row.decision[s][k], DecideVersionPolicy(input))
                    << "mode " << row.mode << " state " << states[s] << " silent " << input.silent
                    << " allowDowngrade " << input.allowDowngrade;
            }
        }
    }
}

}  // namespace

// The wizard's key decisions, checked with the system's own message and
// key numbers (the other decisions are tested natively).
#include <gtest/gtest.h>

#include <windows.h>

#include "appcore/SetupDialogLogic.h"

namespace {

TEST(SetupDialogLogic, EnterClicksEscapeIsSwallowed) {
    EXPECT_EQ(DecideKey(WM_KEYDOWN, VK_RETURN), KeyDecision::ClickFocused);
    EXPECT_EQ(DecideKey(WM_KEYDOWN, VK_ESCAPE), KeyDecision::Swallow);
    EXPECT_EQ(DecideKey(WM_KEYDOWN, VK_SPACE), KeyDecision::PassOn);
    EXPECT_EQ(DecideKey(WM_KEYDOWN, VK_TAB), KeyDecision::PassOn);
    EXPECT_EQ(DecideKey(WM_KEYUP, VK_RETURN), KeyDecision::PassOn);
    EXPECT_EQ(DecideKey(WM_CHAR, VK_ESCAPE), KeyDecision::PassOn);
    EXPECT_EQ(DecideKey(WM_SYSKEYDOWN, VK_RETURN), KeyDecision::PassOn);
}

}  // namespace

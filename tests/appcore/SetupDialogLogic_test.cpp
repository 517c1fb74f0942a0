// The wizard's small decisions: the progress bar's position, the progress
// callback's answer per action kind, the logo's placement, and the message
// text as the message control shows it.
#include <gtest/gtest.h>

#include "appcore/SetupDialogLogic.h"

namespace {

TEST(SetupDialogLogic, ProgressPosition) {
    const struct {
        uint32_t done, total, position;
    } cases[] = {
        {0, 1, 100},  // the only action: full before it starts
        {0, 4, 0},   {1, 4, 25}, {2, 4, 50}, {3, 4, 100}, {4, 4, 100},
        {1, 3, 33},  {2, 3, 100}, {0, 3, 0},
        {0, 0, 0},   // no division by zero
        // Large counts do not overflow the multiplication.
        {4000000000u, 4000000002u, 99}, {4000000001u, 4000000002u, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPosition(c.done, c.total), c.position) << c.done << "/" << c.total;
}

TEST(SetupDialogLogic, ProgressAnswerPerActionKind) {
    const struct {
        const char* name;
        ResultCode result;
        int answer;
    } cases[] = {
        {"File", 0, 0},
        {"File", 5, 1},
        {"File", 0xFFFFFFFFu, 1},  // no action kind for the element
        {"DelRegister", 2, 0},
        {"DelRegister", 5, 1},
        {"DelRegister", 0, 0},
        {"AddTrustedSite", 5, 0},
        {"DelTrustedSite", ERR_FAILED, 0},
        {"KillProcess", 5, 0},
        {"SetAppTaskScheduler", 0x80070002u, 0},
        {"RegCert", ERR_FAILED, 1},
        {"killprocess", 5, 1},  // element names match exactly
        {"Unknown", 0xFFFFFFFFu, 1},
        {"", 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressAnswer(c.name, c.result), c.answer) << c.name << " " << c.result;
}

TEST(SetupDialogLogic, LogoPlacement) {
    const struct {
        int W, H, left, top, rw, rh;
        bool enlarge;
        LogoPlacement expected;
    } cases[] = {
        // Fits: centred at the top; enlarged to the full width, the height
        // following (and allowed past the area).
        {100, 20, 0, 0, 480, 113, false, {190, 0, 100, 20}},
        {100, 20, 0, 0, 480, 113, true, {0, 0, 480, 96}},
        {100, 100, 10, 5, 480, 113, true, {10, 5, 480, 480}},
        {480, 113, 0, 0, 480, 113, true, {0, 0, 480, 113}},
        {3, 1, 0, 0, 10, 10, true, {0, 0, 10, 3}},
        // Too large and relatively wider: the full width, proportional height.
        {960, 100, 0, 0, 480, 113, true, {0, 0, 480, 50}},
        {1000, 300, 7, 3, 300, 100, false, {7, 3, 300, 90}},
        // Too large and relatively taller: the full height, centred.
        {200, 400, 0, 0, 480, 113, true, {211, 0, 56, 113}},
        {500, 200, 0, 0, 480, 192, true, {0, 0, 480, 192}},
        {101, 50, 0, 0, 100, 50, false, {0, 0, 100, 49}},
        // Nothing to place.
        {0, 10, 0, 0, 480, 113, true, {0, 0, 0, 0}},
        {10, 10, 0, 0, 0, 113, true, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        LogoPlacement p = PlaceLogo(c.W, c.H, c.left, c.top, c.rw, c.rh, c.enlarge);
        EXPECT_EQ(p.x, c.expected.x) << c.W << "x" << c.H << " in " << c.rw << "x" << c.rh;
        EXPECT_EQ(p.y, c.expected.y) << c.W << "x" << c.H << " in " << c.rw << "x" << c.rh;
        EXPECT_EQ(p.width, c.expected.width) << c.W << "x" << c.H << " in " << c.rw << "x" << c.rh;
        EXPECT_EQ(p.height, c.expected.height) << c.W << "x" << c.H << " in " << c.rw << "x" << c.rh;
    }
}

TEST(SetupDialogLogic, MessageLineBreaksBecomeCrLf) {
    const struct {
        std::u16string text, shown;
    } cases[] = {
        {u"one line", u"one line"},
        {u"a\nb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb"},  // already right: not doubled
        {u"a\rb", u"a\r\nb"},
        {u"a\n\nb\n", u"a\r\n\r\nb\r\n"},  // an empty line stays one
        {u"a\r\n\r\nb", u"a\r\n\r\nb"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(MessageLineBreaks(c.text) == c.shown) << c.text.size();
    }
}

TEST(SetupDialogLogic, RunningMessageShowsTheStepBelowTheTip) {
    EXPECT_TRUE(RunningMessage(u"Installing", u"Copying a.txt") == u"Installing\r\nCopying a.txt");
    EXPECT_TRUE(RunningMessage(u"Installing", u"") == u"Installing");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "appcore/ActionLists.h"

namespace {

std::string Name(const char* name) { return name ? name : "<none>"; }

TEST(ActionListsTest, ListsByRunMode) {
    struct Case {
        int32_t mode;
        const char* main;
        const char* finish;
    } cases[] = {
        {0, "Insall", "Install Finish"},
        {4, "Uninstall", "Uninstall Finish"},
        // A repair runs the install list again and starts nothing after
        // it; an upgrade is an install over an older version.
        {1, "Insall", "<none>"},
        {2, "Insall", "Install Finish"},
        {3, "<none>", "<none>"},
        {5, "<none>", "<none>"},
        {-1, "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.main, Name(MainListName(c.mode))) << c.mode;
        EXPECT_EQ(c.finish, Name(FinishListName(c.mode))) << c.mode;
    }
}

}  // namespace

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
        {1, "<none>", "<none>"},
        {2, "<none>", "<none>"},
        {3, "<none>", "<none>"},
        {-1, "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.main, Name(MainListName(c.mode))) << c.mode;
        EXPECT_EQ(c.finish, Name(FinishListName(c.mode))) << c.mode;
    }
}

}  // namespace

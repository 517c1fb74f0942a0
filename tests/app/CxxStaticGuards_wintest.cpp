// The installer stub's own guards of function-local statics
// (src/app/CxxStaticGuards.cpp), which this test executable is linked with
// in place of the C++ runtime's.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

std::atomic<int> g_slowConstructions{0};
std::atomic<int> g_innerConstructions{0};

struct Slow {
    Slow() {
        ++g_slowConstructions;
        // Long enough that the other threads reach the static while this
        // constructor still runs (were one of them let through, the count
        // above would show it).
        Sleep(200);
        value = 42;
    }
    int value = 0;
};

Slow& SharedSlow() {
    static Slow slow;
    return slow;
}

int Inner() {
    static const int inner = [] {
        ++g_innerConstructions;
        return 7;
    }();
    return inner;
}

// A static whose constructor reaches another static.
int Outer() {
    static const int outer = Inner() * 6;
    return outer;
}

struct Start {
    HANDLE go;
    std::atomic<int> seen{0};
};

DWORD WINAPI RaceToSlow(void* arg) {
    Start* start = static_cast<Start*>(arg);
    WaitForSingleObject(start->go, 60000);
    if (SharedSlow().value == 42) ++start->seen;
    return 0;
}

TEST(CxxStaticGuardsTest, ThreadsThatMeetAStaticWaitForItsOneConstruction) {
    Start start;
    start.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, start.go);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 8; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, RaceToSlow, &start, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        threads.push_back(thread);
    }
    SetEvent(start.go);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(),
                                                    TRUE, 120000));
    for (HANDLE thread : threads) CloseHandle(thread);
    CloseHandle(start.go);

    EXPECT_EQ(1, g_slowConstructions.load());
    EXPECT_EQ(8, start.seen.load()) << "a thread saw the static before its constructor ended";
    EXPECT_EQ(42, SharedSlow().value);
    EXPECT_EQ(1, g_slowConstructions.load());
}

TEST(CxxStaticGuardsTest, AConstructorMayReachAnotherStatic) {
    EXPECT_EQ(42, Outer());
    EXPECT_EQ(42, Outer());
    EXPECT_EQ(7, Inner());
    EXPECT_EQ(1, g_innerConstructions.load());
}

}  // namespace

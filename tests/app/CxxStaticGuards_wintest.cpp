// The installer stub's own guards of function-local statics
// (src/app/CxxStaticGuards.cpp), which this test executable is linked with
// in place of the C++ runtime's.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

constexpr int kRacers = 8;

std::atomic<int> g_slowConstructions{0};
std::atomic<int> g_innerConstructions{0};
// Threads that have set out to reach the slow static.
std::atomic<int> g_arrived{0};

struct Slow {
    Slow() {
        ++g_slowConstructions;
        // The constructor runs on until every racer has set out for the
        // static (within a generous limit), so that they meet it while it is
        // under construction: were one of them let through, the count above
        // or the value it reads would show it.
        const DWORD started = GetTickCount();
        while (g_arrived.load() < kRacers && GetTickCount() - started < 60000) Sleep(1);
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
    ++g_arrived;
    if (SharedSlow().value == 42) ++start->seen;
    return 0;
}

TEST(CxxStaticGuardsTest, ThreadsThatMeetAStaticWaitForItsOneConstruction) {
    Start start;
    start.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, start.go);
    std::vector<HANDLE> threads;
    for (int i = 0; i < kRacers; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, RaceToSlow, &start, 0, nullptr);
        if (thread == nullptr) break;
        threads.push_back(thread);
    }
    SetEvent(start.go);
    // The threads made so far end before `start` goes out of scope.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(),
                                                    TRUE, 120000));
    for (HANDLE thread : threads) CloseHandle(thread);
    CloseHandle(start.go);
    ASSERT_EQ(static_cast<size_t>(kRacers), threads.size()) << "a thread could not be made";

    EXPECT_EQ(1, g_slowConstructions.load());
    EXPECT_EQ(kRacers, start.seen.load()) << "a thread saw the static before its constructor ended";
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

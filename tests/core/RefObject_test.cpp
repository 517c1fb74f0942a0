/*
 * Checks RefObject's counting through a subclass that records its destruction in a flag the test
 * owns. A new object starts at zero, AddRef and Release return the new count, and the Release that
 * returns 0 destroys the object.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "RefObject.h"

namespace {

class Counted : public RefObject {
public:
    explicit Counted(bool* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

TEST(RefObject, ReleaseOfTheLastReferenceDestroys) {
    bool destroyed = false;
    Counted* object = new Counted(&destroyed);
    EXPECT_EQ(1, object->AddRef());
    EXPECT_EQ(2, object->AddRef());
    EXPECT_EQ(1, object->Release());
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(0, object->Release());
    EXPECT_TRUE(destroyed);
}

TEST(RefObject, CountIsExactUnderConcurrentUse) {
    bool destroyed = false;
    Counted* object = new Counted(&destroyed);
    object->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The main thread holds one reference throughout, so the count never reaches zero here; a
        // lost update would show as an early destruction or a last count other than 0.
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(0, object->Release());
    EXPECT_TRUE(destroyed);
}

}  // namespace

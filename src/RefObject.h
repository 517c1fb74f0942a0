#pragma once
// RefObject: the reference-counted base of the engine's objects. The count
// starts at 0: an object with a single owner is simply deleted by it; a
// holder that shares an object calls AddRef first and Release when done.
// Header-only and beside ResultCode.h, below every module, so that the
// portable script model and the Windows-only actions derive from the same
// base without depending on each other.
#include <atomic>
#include <cstdint>

class RefObject {
public:
    RefObject() : refCount_(0) {}
    virtual ~RefObject() {}

    // Interlocked increment; returns the new count.
    virtual int32_t AddRef() { return ++refCount_; }

    // Interlocked decrement; destroys the object when the count reaches 0.
    // Returns the new count.
    virtual int32_t Release() {
        int32_t count = --refCount_;
        if (count == 0) delete this;
        return count;
    }

    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;

private:
    std::atomic<int32_t> refCount_;
};

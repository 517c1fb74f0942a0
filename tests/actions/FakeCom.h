#pragma once
// What the COM objects of the tests' own share: reference counting that
// deletes an object on its last Release and counts the objects alive in
// their world, and the texts their logs are written in.
#include <windows.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"

namespace fakecom {

inline std::string Narrow(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    std::wstring w(text);
    return U8(std::u16string(w.begin(), w.end()));
}

inline std::string Hex(unsigned long value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%lX", value);
    return text;
}

}  // namespace fakecom

// The IUnknown reference counting of a fake whose world is of type World;
// the class keeps that world as world_. Placed at the end of the class.
#define FAKECOM_REFCOUNT(World)                                   \
public:                                                           \
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; } \
    ULONG STDMETHODCALLTYPE Release() override {                  \
        ULONG left = --refs_;                                     \
        if (left == 0) delete this;                               \
        return left;                                              \
    }                                                             \
                                                                  \
private:                                                          \
    ULONG refs_ = 1;                                              \
    World& world_;

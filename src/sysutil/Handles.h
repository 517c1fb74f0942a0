#pragma once
// Small owners of Windows resources, so that every handle, key, module and
// COM interface is released on the path that obtained it. Each owner is
// move-only; Get() lends the raw value, Release() gives ownership away and
// Receive() hands out the address of an empty slot for an output argument.
#include <windows.h>
#include <objbase.h>

#include <utility>


// An owner of one value that is closed by `Traits::Close` unless it equals
// `Traits::Invalid()` (and, for handles, unless it is null).
template <typename Traits>
class UniqueResource {
public:
    using Value = typename Traits::Value;

    UniqueResource() : value_(Traits::Invalid()) {}
    explicit UniqueResource(Value value) : value_(value) {}
    ~UniqueResource() { Reset(); }
    UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Value Get() const { return value_; }
    bool IsValid() const { return Traits::IsValid(value_); }
    explicit operator bool() const { return IsValid(); }

    Value Release() {
        Value value = value_;
        value_ = Traits::Invalid();
        return value;
    }
    void Reset(Value value = Traits::Invalid()) {
        if (Traits::IsValid(value_)) Traits::Close(value_);
        value_ = value;
    }
    Value* Receive() {
        Reset();
        return &value_;
    }

private:
    Value value_;
};

namespace handle_traits {

// Kernel handles: both null (OpenProcess, CreateThread) and
// INVALID_HANDLE_VALUE (CreateFile) mean "no handle".
struct Kernel {
    using Value = HANDLE;
    static Value Invalid() { return nullptr; }
    static bool IsValid(Value v) { return v != nullptr && v != INVALID_HANDLE_VALUE; }
    static void Close(Value v) { CloseHandle(v); }
};

struct Find {
    using Value = HANDLE;
    static Value Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Value v) { return v != nullptr && v != INVALID_HANDLE_VALUE; }
    static void Close(Value v) { FindClose(v); }
};

struct Registry {
    using Value = HKEY;
    static Value Invalid() { return nullptr; }
    static bool IsValid(Value v) { return v != nullptr; }
    static void Close(Value v) { RegCloseKey(v); }
};

struct Module {
    using Value = HMODULE;
    static Value Invalid() { return nullptr; }
    static bool IsValid(Value v) { return v != nullptr; }
    static void Close(Value v) { FreeLibrary(v); }
};

// Memory from LocalAlloc (security descriptors, ACLs, buffers the system
// hands out).
struct Local {
    using Value = HLOCAL;
    static Value Invalid() { return nullptr; }
    static bool IsValid(Value v) { return v != nullptr; }
    static void Close(Value v) { LocalFree(v); }
};

// A SID from AllocateAndInitializeSid.
struct Sid {
    using Value = PSID;
    static Value Invalid() { return nullptr; }
    static bool IsValid(Value v) { return v != nullptr; }
    static void Close(Value v) { FreeSid(v); }
};

}  // namespace handle_traits

using UniqueHandle = UniqueResource<handle_traits::Kernel>;
using FindHandle = UniqueResource<handle_traits::Find>;
using RegKey = UniqueResource<handle_traits::Registry>;
using ModuleHandle = UniqueResource<handle_traits::Module>;
using LocalMemory = UniqueResource<handle_traits::Local>;
using SidHandle = UniqueResource<handle_traits::Sid>;

// A COM interface pointer, released when the owner goes.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) {}  // takes over one reference
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(other.Release()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = other.Release();
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    T* Release() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Reset() {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
    }
    T** Receive() {
        Reset();
        return &p_;
    }
    // For CoCreateInstance and QueryInterface, which take void**.
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

private:
    T* p_ = nullptr;
};

// COM initialised for the calling thread for the life of the scope; balanced
// by CoUninitialize only when the initialisation succeeded (S_OK or S_FALSE).
class CoInitScope {
public:
    explicit CoInitScope(DWORD model = COINIT_APARTMENTTHREADED)
        : hr_(CoInitializeEx(nullptr, model)) {}
    ~CoInitScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    CoInitScope(const CoInitScope&) = delete;
    CoInitScope& operator=(const CoInitScope&) = delete;
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

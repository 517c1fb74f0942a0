// The C++ runtime's reports of failures, defined here for the installer
// stub alone, which is built without exceptions: the runtime's own versions
// throw, and would bring its exception machinery (the unwinder, the
// exception classes with their copy-on-write strings, the POSIX threads
// library) into every Setup.exe.
//
// Each ends the installer through EndAbnormally (exit code 1603, a line in
// the log, the package directory removed), with a short name of what
// failed: a broken precondition (a string or vector asked to grow past its
// largest size, a position past the end, and the like), or running out of
// memory. The engine's allocations whose size comes from outside (a
// package's copy, a buffer's capacity, a decompressed frame) ask with
// new (std::nothrow) and report the failure themselves; any other
// allocation that fails leaves the installer with nothing it could report
// the failure with, so it ends at once, without running anything further.
#include <cstdlib>
#include <new>

#include "app/AbnormalEnd.h"

namespace {

[[noreturn]] void EndOutOfMemory() { EndAbnormally("out of memory"); }

void* Allocate(std::size_t bytes) noexcept { return std::malloc(bytes ? bytes : 1); }

}  // namespace

void* operator new(std::size_t bytes) {
    void* p = Allocate(bytes);
    if (!p) EndOutOfMemory();
    return p;
}

void* operator new[](std::size_t bytes) { return operator new(bytes); }

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace std {

void __throw_bad_alloc() { EndOutOfMemory(); }
void __throw_bad_array_new_length() { EndOutOfMemory(); }

void __throw_bad_exception() { EndAbnormally("bad exception"); }
void __throw_bad_cast() { EndAbnormally("bad cast"); }
void __throw_bad_typeid() { EndAbnormally("bad typeid"); }
void __throw_bad_function_call() { EndAbnormally("bad function call"); }
void __throw_logic_error(const char*) { EndAbnormally("logic error"); }
void __throw_domain_error(const char*) { EndAbnormally("domain error"); }
void __throw_invalid_argument(const char*) { EndAbnormally("invalid argument"); }
void __throw_length_error(const char*) { EndAbnormally("length error"); }
void __throw_out_of_range(const char*) { EndAbnormally("out of range"); }
void __throw_out_of_range_fmt(const char*, ...) { EndAbnormally("out of range"); }
void __throw_runtime_error(const char*) { EndAbnormally("runtime error"); }
void __throw_range_error(const char*) { EndAbnormally("range error"); }
void __throw_overflow_error(const char*) { EndAbnormally("overflow error"); }
void __throw_underflow_error(const char*) { EndAbnormally("underflow error"); }

}  // namespace std

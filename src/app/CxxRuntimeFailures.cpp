// The C++ runtime's reports of failures, defined here for the installer
// stub alone, which is built without exceptions: the runtime's own versions
// throw, and would bring its exception machinery (the unwinder, the
// exception classes with their copy-on-write strings, the POSIX threads
// library) into every Setup.exe.
//
// Broken preconditions (a string or vector asked to grow past its largest
// size, a position past the end, and the like) abort, as the uncaught
// exceptions did.
//
// Running out of memory ends the installer with exit code 1603. The
// engine's allocations whose size comes from outside (a package's copy, a
// buffer's capacity, a decompressed frame) ask with new (std::nothrow) and
// report the failure themselves; any other allocation that fails leaves the
// installer with nothing it could report the failure with, so it ends at
// once, without running anything further.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "appcore/ExitCode.h"

namespace {

[[noreturn]] void EndOutOfMemory() {
    TerminateProcess(GetCurrentProcess(), EXIT_SETUP_FAILED);
    // TerminateProcess does not return for the calling process.
    abort();
}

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

void __throw_bad_exception() { abort(); }
void __throw_bad_cast() { abort(); }
void __throw_bad_typeid() { abort(); }
void __throw_bad_function_call() { abort(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_domain_error(const char*) { abort(); }
void __throw_invalid_argument(const char*) { abort(); }
void __throw_length_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_runtime_error(const char*) { abort(); }
void __throw_range_error(const char*) { abort(); }
void __throw_overflow_error(const char*) { abort(); }
void __throw_underflow_error(const char*) { abort(); }

}  // namespace std

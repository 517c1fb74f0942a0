// The C++ runtime's reports of broken preconditions (a string or vector
// asked to grow past its largest size, a position past the end, and the
// like), defined here for the installer stub alone. The runtime's own
// versions build each exception's message in a std::string, which brings
// the library's copy-on-write strings and their exception classes into
// every Setup.exe.
//
// Nothing in the installer catches these exceptions: thrown, each would end
// the process through std::terminate, whose handler in the stub is abort.
// Here they end it the same way, at once. Running out of memory is another
// matter: the engine catches std::bad_alloc (and so the bad_array_new_length
// derived from it) and reports ERR_OUT_OF_MEMORY, so those two still throw.
#include <cstdlib>
#include <new>

namespace std {

void __throw_bad_alloc() {
    throw bad_alloc();
}

void __throw_bad_array_new_length() {
    throw bad_array_new_length();
}

void __throw_bad_exception() { abort(); }
void __throw_bad_cast() { abort(); }
void __throw_bad_typeid() { abort(); }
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

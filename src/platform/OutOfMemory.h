// OutOfMemory: the blocks that turn a failed allocation into a failure
// result.
//
//     ZS_TRY_ALLOCATION {
//         ... builds lists and strings ...
//     } ZS_ON_OUT_OF_MEMORY {
//         return false;
//     }
//
// Where the C++ runtime reports a failed allocation by throwing
// std::bad_alloc (the packer, the native tests), the second block catches
// it. The Windows product is built without exceptions: there the second
// block never runs, and a failed allocation ends the installer
// (app/CxxRuntimeFailures.cpp). Allocations whose size comes from outside
// (a package's copy, a buffer's capacity) therefore ask with
// new (std::nothrow) and test the answer, which works in both builds.
#pragma once

#include <new>

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define ZS_TRY_ALLOCATION try
#define ZS_ON_OUT_OF_MEMORY catch (const std::bad_alloc&)
#else
// The second block as the first one's else: a function whose two blocks
// both return ends there for the compiler too.
#define ZS_TRY_ALLOCATION if (true)
#define ZS_ON_OUT_OF_MEMORY else
#endif

#pragma once
// The process-wide runtime shared with the cryptography library: its
// arithmetic instance, the lock around its entry points, and the private
// object namespace in which kernel objects get their names.
//
// `InitInstance` starts the runtime before anything else and `ExitInstance`
// stops it at the end of every run; a second start-up does nothing. Failures during start-up are
// not reported: the program then goes on without the lock or the namespace.
#include <windows.h>

#include <cstddef>

#include "ResultCode.h"

// Unnamed mutex that serialises every entry point of the cryptography
// library (each waits for it without time-out and releases it on return);
// null while the runtime is stopped or when it could not be created.
extern HANDLE CryptoLock;

// Starts the runtime once per process; later calls do nothing. Always 0.
ResultCode RuntimeStartup();

// Stops a started runtime: releases the arithmetic instance and the cached
// curve parameters, closes the private namespace and the lock. Does nothing
// when the runtime is not started. Always 0.
ResultCode RuntimeShutdown();

// Builds the kernel-object name prefix + kind + name into `out` (cut to fit
// `capacity` characters with its NUL). The prefix is "Global" before Windows
// Vista (and on the 2008 servers, whose version code ranks below Vista's),
// otherwise the private namespace's alias, e.g.
// "NAMESPACE_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5\Mutex{product code}".
// On a system that exports the namespace functions without implementing
// them (Wine) the prefix is "Local", the session's own namespace.
// Returns 0, the system error when the namespace cannot be set up (`out`
// then stays unchanged), or ERR_INVALID_PARAMETER for a null or empty
// output buffer. Null texts count as empty.
ResultCode QualifyObjectName(const char* name, const char* kind, char* out, size_t capacity);

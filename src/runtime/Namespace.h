#pragma once
// Bookkeeping of the private object namespace. The record lives in a named
// file mapping whose name holds the process id, so every piece of code in
// the process that runs the runtime's start-up finds the same record; a
// named guard mutex serialises the work on it.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "ResultCode.h"

// Layout at the start of the record mapping (zero-filled when created). In
// the 32-bit program the handles take 4 bytes each, at offsets 0, 4 and 8,
// and the names follow at 12 and 272; 64-bit builds widen the handles.
struct NamespaceRecord {
    uintptr_t kernelModule;      // kernel32, where the namespace functions were found
    uintptr_t boundary;          // boundary descriptor, 0 when none
    uintptr_t privateNamespace;  // namespace handle, 0 when none
    char boundaryName[260];      // ANSI, NUL-terminated
    char alias[260];             // ANSI, NUL-terminated
};

#if !defined(_WIN64)
static_assert(offsetof(NamespaceRecord, boundaryName) == 12, "record layout");
static_assert(offsetof(NamespaceRecord, alias) == 272, "record layout");
static_assert(sizeof(NamespaceRecord) == 532, "record layout");
#endif

constexpr DWORD NAMESPACE_MAPPING_SIZE = 1024;
static_assert(sizeof(NamespaceRecord) <= NAMESPACE_MAPPING_SIZE, "record fits its mapping");

constexpr char NAMESPACE_BOUNDARY_NAME[] = "BOUNDARY_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5";
constexpr char NAMESPACE_ALIAS[] = "NAMESPACE_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5";

// Names of the per-process objects, "Local\ZerpaneV2_Mutex_%d" and
// "Local\ZerpaneV2_MapFile_%d" with the decimal process id.
constexpr size_t RUNTIME_OBJECT_NAME_CHARS = 128;
void FormatGuardMutexName(DWORD processId, char (&out)[RUNTIME_OBJECT_NAME_CHARS]);
void FormatRecordMappingName(DWORD processId, char (&out)[RUNTIME_OBJECT_NAME_CHARS]);

// Makes sure the guard mutex, the record mapping and the namespace exist.
// Creates the namespace when the record has none yet. Copies the record to
// `copyOut` (when not null) on success. Returns 0, or the system error of
// the step that failed. The guard mutex and the mapping, once created, stay
// open until the process ends.
ResultCode EnsureNamespace(NamespaceRecord* copyOut);

// Creates (or opens, when another process made it already) the private
// namespace from the names in `record` and stores the module, boundary and
// namespace handles in it. On failure the record holds no boundary or
// namespace handle, and the result is the reason.
ResultCode CreateNamespace(NamespaceRecord& record);

// Closes the namespace and deletes its boundary descriptor, under the guard
// mutex; does nothing when the guard mutex does not exist.
void CloseNamespace();

// QualifyObjectName with a given Windows version code (see WindowsVersion.h).
ResultCode QualifyObjectNameForVersion(uint32_t versionCode, const char* name, const char* kind,
                                       char* out, size_t capacity);

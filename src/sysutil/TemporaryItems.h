#pragma once
// Every temporary item of the engine (the package directory, the
// uninstaller's copy and its parking place, the default log) is made here.
// The installer runs elevated or as SYSTEM while the temporary directory
// belongs to a user who may plant names, links and files there ahead of
// it, so every item is:
//  - named from the system's random source (BCryptGenRandom, else
//    RtlGenRandom), never from the clock;
//  - created fail-if-exists (CREATE_NEW; a directory creation that fails on
//    any existing name), so that nothing planted is ever opened, followed
//    or taken over, and drawn again under a new name when the name is taken;
//  - in an elevated process, given a protected DACL that grants SYSTEM, the
//    Administrators and the process's user alone and inherits nothing from
//    the temporary directory (a directory's entries inherit it).
#include <windows.h>

#include <cstdint>
#include <string>

#include "ResultCode.h"
#include "sysutil/Handles.h"

// Where the numbers of names come from; null means the system's random
// source. Tests plant names through it.
using TemporaryNumberSource = uint32_t (*)();
// The full name for a number in a directory (ending in a backslash), such
// as "<dir>ZerpaneV2Package_%08X\".
using TemporaryNameFormat = std::u16string (*)(const std::u16string& dir, uint32_t number);

enum class TemporaryItemKind { File, Directory };

// A number from the system's random source. False when neither
// BCryptGenRandom nor RtlGenRandom answers (GetLastError tells why).
bool DrawSystemRandom(uint32_t& number);

// Whether items are created with the protected DACL: when the process runs
// with the Administrators' rights (sysutil/AdminToken).
bool ProtectsTemporaryItems();

// The descriptor that elevated items get: owner the process's user; a
// protected DACL (SE_DACL_PROTECTED, nothing inherited from the parent)
// with full access for SYSTEM, the Administrators and the process's user,
// inheritable by a directory's entries. False when it cannot be made.
bool ProtectedItemDescriptor(TemporaryItemKind kind, LocalMemory& descriptor);

// Creates the file `path`, which must not exist (CREATE_NEW; a link at the
// name is never followed), protected as above, and opens it with `access`
// and `share`. Returns 0 with `file` set, or the system's error
// (ERROR_FILE_EXISTS when the name is taken).
ResultCode CreateFreshFile(const std::u16string& path, DWORD access, DWORD share, UniqueHandle& file);

// Creates the directory `path`, which must not exist in any form, protected
// as above. 0 or the system's error (ERROR_ALREADY_EXISTS when taken).
ResultCode CreateFreshDirectory(const std::u16string& path);

// Creates a new item named format(dir, number) in the existing directory
// `dir`, drawing the number from `draw` (the system's random source when
// null) and drawing again while the name is taken (NextTemporaryNameStep).
// A file is left empty and closed: its name is reserved. `created`
// receives the name. Returns 0; ERR_FAILED when every draw was taken; or
// the system's error of a creation that failed for another reason.
ResultCode CreateTemporaryItem(TemporaryItemKind kind, const std::u16string& dir, TemporaryNameFormat format,
                               TemporaryNumberSource draw, std::u16string& created);

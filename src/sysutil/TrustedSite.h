#pragma once
// Web sites in the Trusted Sites zone of the Windows URL security zones,
// through the system's security and zone managers, so that the pattern
// syntax and its storage are those of Windows.
#include "ResultCode.h"

// The zone-mapping answer for a pattern that is already mapped: the
// HRESULT of ERROR_FILE_EXISTS.
constexpr ResultCode TRUSTED_SITE_ALREADY_MAPPED = 0x80070050u;

#ifdef _WIN32
// Maps `pattern` (scheme and host as Windows zone mappings take them,
// optionally with a wildcard for sub-domains) into the Trusted Sites zone,
// or removes that mapping when `remove` is true. Windows refuses patterns
// of non-secure schemes while the zone requires server verification, so
// that requirement is switched off around the change and on again
// afterwards, also when the change fails: the zone's requirement is the
// same after the call as before it.
// While a run's journal is active, the pattern's mapping as it is is saved
// first (SaveZoneMapping in sysutil/ZoneMappingUndo.h).
// Answers 0; ERR_INVALID_PARAMETER for a null or empty pattern (no COM
// object is created); the saver's failure, with the zone left as it was;
// otherwise the HRESULT of the failing creation or of the mapping call,
// unchanged (TRUSTED_SITE_ALREADY_MAPPED among them).
// Initialises COM on the calling thread for the duration of the call.
ResultCode SetTrustedSite(const char16_t* pattern, bool remove);
#endif

#pragma once
// What undoes a change of a site's zone mapping (SetTrustedSite), saved
// through the active journal (sysutil/ChangeJournal.h) before the change,
// and the undo itself (UndoZoneMapping).
#include <windows.h>
#include <urlmon.h>

#include "ResultCode.h"

// The zone `pattern` is mapped to, as the security manager lists the
// mappings of the zones URLZONE_LOCAL_MACHINE through URLZONE_UNTRUSTED,
// patterns compared ignoring case. S_OK with `mapped` false when no zone
// lists it; otherwise the failure of the first listing that failed (Wine
// lists no mappings: E_NOTIMPL).
HRESULT FindZoneMapping(IInternetSecurityManager* security, const wchar_t* pattern, bool& mapped, DWORD& zone);

// Before SetTrustedSite maps (`remove` false) or unmaps `pattern`: its
// mapping as it is now (UNDO_ZONE_MAPPING: whether it had one, and the
// zone), undone by putting that mapping back. Does nothing and answers 0
// without an active journal or when the pattern was saved before in this
// run. Otherwise 0 once the record is written, the listing's failure (the
// mapping from before is unknown) or the journal's: the mapping must then
// not be changed.
ResultCode SaveZoneMapping(IInternetSecurityManager* security, const char16_t* pattern, bool remove);

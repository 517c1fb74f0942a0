// Putting back what the run changed: ZoneMapping (the undo of this area).
#include "sysutil/ChangeJournal.h"

ResultCode UndoZoneMapping(const UndoRecord&) { return ERR_FAILED; }

// Putting back what the run changed: Registry (the undo of this area).
#include "sysutil/ChangeJournal.h"

ResultCode UndoRegistryChange(const UndoRecord&) { return ERR_FAILED; }

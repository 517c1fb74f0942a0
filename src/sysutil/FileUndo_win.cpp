// Putting back what the run changed: File (the undo of this area).
#include "sysutil/ChangeJournal.h"

ResultCode UndoFileChange(const UndoRecord&) { return ERR_FAILED; }

// Putting back what the run changed: Task (the undo of this area).
#include "sysutil/ChangeJournal.h"

ResultCode UndoTaskChange(const UndoRecord&) { return ERR_FAILED; }

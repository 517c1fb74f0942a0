// Putting back what the run changed: Certificate (the undo of this area).
#include "sysutil/ChangeJournal.h"

ResultCode UndoCertificateChange(const UndoRecord&) { return ERR_FAILED; }

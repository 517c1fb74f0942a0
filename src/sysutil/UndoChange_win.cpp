// Which area puts back which kind of record.
#include "sysutil/ChangeJournal.h"

ResultCode UndoChange(const UndoRecord& record) {
    // Each kind goes to the area that wrote it, which alone knows what its record texts hold.
    switch (record.kind) {
        case UNDO_FILE_CREATED:
        case UNDO_FILE_SAVED:
        case UNDO_DIRECTORY_CREATED:
        case UNDO_DIRECTORY_SAVED:
        case UNDO_RESTART_OPERATION:
        case UNDO_DIRECTORY_MOVED:
            return UndoFileChange(record);
        case UNDO_REGISTRY_VALUE:
        case UNDO_REGISTRY_KEY_CREATED:
        case UNDO_REGISTRY_KEY_SAVED:
            return UndoRegistryChange(record);
        case UNDO_CERTIFICATE_ADDED:
        case UNDO_CERTIFICATE_SAVED:
            return UndoCertificateChange(record);
        case UNDO_ZONE_MAPPING:
            return UndoZoneMapping(record);
        case UNDO_TASK_CREATED:
        case UNDO_TASK_SAVED:
            return UndoTaskChange(record);
        case UNDO_SERVER_REGISTRATION:
            return UndoServerRegistration(record);
        // A kind not listed here is left alone and answers ERR_BAD_DATA, so the rollback can
        // report the record rather than guess how to undo it.
        default:
            return ERR_BAD_DATA;
    }
}

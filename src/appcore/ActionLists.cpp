#include "appcore/ActionLists.h"

#include "appcore/RunMode.h"

const char* MainListName(int32_t mode) {
    // "Insall" is how every setup script spells its install list.
    if (mode == RUN_MODE_INSTALL) return "Insall";
    if (mode == RUN_MODE_UNINSTALL) return "Uninstall";
    return nullptr;
}

const char* FinishListName(int32_t mode) {
    if (mode == RUN_MODE_INSTALL) return "Install Finish";
    if (mode == RUN_MODE_UNINSTALL) return "Uninstall Finish";
    return nullptr;
}

#include "appcore/ActionLists.h"

#include "appcore/RunMode.h"

const char* MainListName(int32_t mode) {
    // "Insall" is how every setup script spells its install list.
    // A repair installs the same version again, an upgrade a new one over
    // the old: both run the install list.
    if (mode == RUN_MODE_INSTALL || mode == RUN_MODE_REPAIR || mode == RUN_MODE_UPGRADE) return "Insall";
    if (mode == RUN_MODE_UNINSTALL) return "Uninstall";
    return nullptr;
}

const char* FinishListName(int32_t mode) {
    // A repair leaves the product as it was: it starts nothing.
    if (mode == RUN_MODE_INSTALL || mode == RUN_MODE_UPGRADE) return "Install Finish";
    if (mode == RUN_MODE_UNINSTALL) return "Uninstall Finish";
    return nullptr;
}

// Away from Windows the script model sees typical 32-bit Windows in English.
#include "script/FolderProvider.h"

FolderProvider& SystemFolders() {
    static TypicalFolderProvider provider(false, 0x0409);
    return provider;
}

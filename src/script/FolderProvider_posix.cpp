// Away from Windows the script model sees typical 32-bit Windows in English.
#include "script/FolderProvider.h"

// Never destroyed: objects destroyed at process end may still ask it.
FolderProvider& SystemFolders() {
    static TypicalFolderProvider* const provider = new TypicalFolderProvider(false, 0x0409);
    return *provider;
}

// Typical folders of a 32-bit installer on a freshly installed English
// Windows, for checking scripts away from Windows.
#include "script/FolderProvider.h"

ResultCode TypicalFolderProvider::FolderPath(int folder, std::u16string& path) {
    switch (folder) {
    case FOLDER_DESKTOP: path = u"C:\\Users\\User\\Desktop"; break;
    case FOLDER_PROGRAMS:
        path = u"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
        break;
    case FOLDER_COMMON_PROGRAMS:
        path = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
        break;
    case FOLDER_COMMON_DESKTOPDIRECTORY: path = u"C:\\Users\\Public\\Desktop"; break;
    case FOLDER_APPDATA: path = u"C:\\Users\\User\\AppData\\Roaming"; break;
    case FOLDER_LOCAL_APPDATA: path = u"C:\\Users\\User\\AppData\\Local"; break;
    case FOLDER_USER_PROGRAM_FILES: path = u"C:\\Users\\User\\AppData\\Local\\Programs"; break;
    case FOLDER_COMMON_APPDATA: path = u"C:\\ProgramData"; break;
    case FOLDER_WINDOWS: path = u"C:\\Windows"; break;
    case FOLDER_SYSTEM: path = u"C:\\Windows\\system32"; break;
    // A 32-bit program on 64-bit Windows sees the x86 folders as its own.
    case FOLDER_PROGRAM_FILES:
    case FOLDER_PROGRAM_FILESX86:
        path = windows64_ ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
        break;
    case FOLDER_SYSTEMX86:
        path = windows64_ ? u"C:\\Windows\\SysWOW64" : u"C:\\Windows\\system32";
        break;
    default: return 0x80070057u;  // E_INVALIDARG, as the shell answers
    }
    return RESULT_OK;
}

ResultCode TypicalFolderProvider::ProgramPath(std::u16string& path) {
    path = u"C:\\Users\\User\\Downloads\\setup.exe";
    return RESULT_OK;
}

#pragma once
// Where the built-in folder variables and the system language come from.
// The script model asks these questions through this interface so that it
// stays portable: on Windows the provider asks the system; the packer and
// the native build use typical values of a chosen target.
#include <cstdint>
#include <string>

#include "ResultCode.h"

// Shell folder ids the folder variables are made from.
enum ShellFolder : int {
    FOLDER_DESKTOP = 0x00,
    FOLDER_PROGRAMS = 0x02,
    FOLDER_COMMON_PROGRAMS = 0x17,
    FOLDER_COMMON_DESKTOPDIRECTORY = 0x19,
    FOLDER_APPDATA = 0x1A,
    FOLDER_LOCAL_APPDATA = 0x1C,
    FOLDER_COMMON_APPDATA = 0x23,
    FOLDER_WINDOWS = 0x24,
    FOLDER_SYSTEM = 0x25,
    FOLDER_PROGRAM_FILES = 0x26,
    FOLDER_SYSTEMX86 = 0x29,
    FOLDER_PROGRAM_FILESX86 = 0x2A,
    // The user's own program folder (%LOCALAPPDATA%\Programs), where a
    // per-user installation goes. No shell folder id of the old kind names
    // it: the system knows it as a known folder.
    FOLDER_USER_PROGRAM_FILES = 0x1000,
};

class FolderProvider {
public:
    virtual ~FolderProvider() {}

    // True on 64-bit Windows (x64 or Itanium).
    virtual bool IsWindows64() = 0;
    // Switches WOW64 file-system redirection off (true) or back (false).
    virtual void SetFsRedirection(bool off) = 0;
    // The default location of a shell folder (created if missing, not
    // unexpanded), at most 260 characters. 0, or the failing call's code
    // with `path` untouched.
    virtual ResultCode FolderPath(int folder, std::u16string& path) = 0;
    // The full path of the running program.
    virtual ResultCode ProgramPath(std::u16string& path) = 0;
    // The system's default language id.
    virtual uint16_t SystemDefaultLangId() = 0;
    // The language id of the user's interface, whose texts the script
    // shows; the system's default language where no other is known.
    virtual uint16_t UserInterfaceLangId() { return SystemDefaultLangId(); }
};

// The provider of the running system: on Windows the system itself;
// natively the typical values of 32-bit Windows in English.
FolderProvider& SystemFolders();

// Typical answers of a 32-bit installer on 32-bit or 64-bit Windows, for the
// packer and the native build. The user profile is "C:\Users\User", the
// program "C:\Users\User\Downloads\setup.exe".
class TypicalFolderProvider : public FolderProvider {
public:
    TypicalFolderProvider(bool windows64, uint16_t langId)
        : windows64_(windows64), langId_(langId) {}

    bool IsWindows64() override { return windows64_; }
    void SetFsRedirection(bool) override {}
    ResultCode FolderPath(int folder, std::u16string& path) override;
    ResultCode ProgramPath(std::u16string& path) override;
    uint16_t SystemDefaultLangId() override { return langId_; }

private:
    bool windows64_;
    uint16_t langId_;
};

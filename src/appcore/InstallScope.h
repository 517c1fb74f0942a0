#pragma once
// For whom a product is installed. A per-machine install goes where every
// account sees it (Program Files, HKEY_LOCAL_MACHINE) and needs
// administrator rights; a per-user install goes into the invoking user's
// profile (%LOCALAPPDATA%\Programs, HKEY_CURRENT_USER) and needs none.
#include <cstdint>

// The scope of one run, decided once the script is read (see SetupContext).
enum InstallScope : int32_t {
    RUN_SCOPE_MACHINE = 0,
    RUN_SCOPE_USER = 1,
};

// What a script's SetupInfo <Scope> says the product supports: "machine"
// (also when the element is missing), "user" or "both".
enum class ScopeSupport : int32_t {
    Machine = 0,
    User = 1,
    Both = 2,
};

// What the command line asked for: nothing, /ALLUSERS or /CURRENTUSER.
enum class ScopeRequest : int32_t {
    None = 0,
    AllUsers = 1,
    CurrentUser = 2,
};

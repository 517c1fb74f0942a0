#pragma once
// Which action lists a run mode runs, and where the script keeps them.
#include <cstdint>

// Name of the section that holds the description templates.
constexpr char DESCRIPTIONS_SECTION[] = "ActionDescString";
// Element name of the action lists; the list is chosen by its "name".
constexpr char ACTION_LIST_ELEMENT[] = "Action";

// The main list of a run mode: "Insall" for install (0), repair (1) and
// upgrade (2), "Uninstall" for uninstall (4); null for every other mode,
// which runs no list.
const char* MainListName(int32_t mode);
// The finish list: "Install Finish" (0, 2), "Uninstall Finish" (4), else
// null (a repair has none).
const char* FinishListName(int32_t mode);

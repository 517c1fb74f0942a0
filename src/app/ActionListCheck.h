#pragma once
// The check of an action list before it runs: every element is created,
// parsed and described first, so that a misspelt element or a missing
// attribute halfway through a list stops the run before its first action
// instead of leaving the actions before it done and the rest undone.
#include <cstdint>
#include <string>

#include "ResultCode.h"

class ActionFactory;
class ScriptNode;
class SetupContext;

// The element that failed the check, and why.
struct ListCheckFailure {
    uint32_t index = 0;    // its position in the list, from 1
    std::string element;   // its element name, raw
    int line = 0;          // where it stands in the resolved script, 0 when unknown
    int column = 0;
    const char* stage = "";  // "no such action kind", "attributes", "description"
    ResultCode result = RESULT_OK;
};

// Creates every child of `list` with `factory`, parses it and describes it
// with `descriptions`; executes nothing. RESULT_OK when every element
// passes; otherwise the first failure's code (ERR_NOT_FOUND for an element
// that is no action kind, ERR_OUT_OF_MEMORY when an action cannot be made)
// with `failure` describing it. A null list or descriptions section is
// ERR_NOT_FOUND.
ResultCode CheckActionList(const ActionFactory& factory, ScriptNode* descriptions,
                           ScriptNode* list, const SetupContext& context,
                           ListCheckFailure& failure);

// One line for the log: 'The list "Insall" cannot run: element 4 <Fiel> at
// line 168, column 6: no such action kind: 0xE0600008 (...)'.
std::u16string DescribeListCheckFailure(const char* listName, const ListCheckFailure& failure);

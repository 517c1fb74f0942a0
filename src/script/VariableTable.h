#pragma once
// The script's variable tables: small XML documents whose top-level
// elements are the entries (element name = variable name, text = value, as
// bytes in the script's encoding). Lookups take the first entry of a name.
#include "ResultCode.h"
#include "script/XmlDocument.h"

// Gathers the variables of `document`'s Config into `table`: every child of
// SetupInfo and CustomInfo, and every entry of CustomString and
// ActionDescString in the language element VariableLanguageName(language).
// A later definition overwrites an earlier one. Missing document or table:
// 0. Returns the result of the last SetVariable (0 when none was set), or
// the failure of finding Config and listing its children.
ResultCode CollectVariables(XmlNode document, XmlNode table, int language);

// Sets the first entry named `name` to `value`, or appends a new entry.
// A missing value (nullptr) stores an empty one.
ResultCode SetVariable(XmlNode table, const char* name, const char* value);

// The value of the first entry named `name` ("" for one without text), or
// nullptr when there is no such entry.
const char* GetVariable(XmlNode table, const char* name);

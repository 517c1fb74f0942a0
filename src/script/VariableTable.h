#pragma once
// The script's variable tables: small XML documents whose top-level
// elements are the entries (element name = variable name, text = value, as
// bytes in the script's encoding). Lookups take the first entry of a name.
#include <string>
#include <vector>

#include "ResultCode.h"
#include "script/XmlDocument.h"

// Gathers the variables of `document`'s Config into `table`: every child of
// SetupInfo and CustomInfo, and every entry of CustomString and
// ActionDescString in the language element named `language` (an entry of
// SetupInfo or CustomInfo written as language elements, without text of
// its own, is read the same way). An entry without that language defines
// nothing. A later definition overwrites an earlier one. Missing document
// or table: 0. Returns the result of the last SetVariable (0 when none was
// set), or the failure of finding Config and listing its children.
ResultCode CollectVariables(XmlNode document, XmlNode table, const char* language);

// The value an entry of a Config section defines in `language`: true with
// `value` set (null for an element without text) when it defines one.
// `localized` tells a CustomString or ActionDescString entry, whose value
// is only ever in its language elements.
bool EntryValue(XmlNode entry, bool localized, const char* language, const char*& value);

// The languages `document`'s texts are written in: the names of the
// language elements (IsLanguageElementName) of every entry of its
// CustomString, ActionDescString, SetupInfo and CustomInfo sections, in
// document order, each once.
void WrittenLanguages(XmlNode document, std::vector<std::string>& languages);

// Sets the first entry named `name` to `value`, or appends a new entry.
// A missing value (nullptr) stores an empty one.
ResultCode SetVariable(XmlNode table, const char* name, const char* value);

// The value of the first entry named `name` ("" for one without text), or
// nullptr when there is no such entry.
const char* GetVariable(XmlNode table, const char* name);

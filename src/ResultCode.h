#pragma once
// The engine's result codes. 0 is success; engine failures are 0xE06xxxxx;
// a failing Windows call passes its own code on unchanged (a Win32 error
// number or a COM HRESULT).
#include <cstdint>

typedef uint32_t ResultCode;

constexpr ResultCode RESULT_OK = 0;
constexpr ResultCode ERR_OUT_OF_MEMORY = 0xE0600002u;
constexpr ResultCode ERR_BAD_DATA = 0xE0600003u;
constexpr ResultCode ERR_BUFFER_TOO_SMALL = 0xE0600005u;
constexpr ResultCode ERR_INVALID_PARAMETER = 0xE0600007u;
constexpr ResultCode ERR_NOT_FOUND = 0xE0600008u;
constexpr ResultCode ERR_CANCELLED = 0xE0603007u;
// A repair or a verification of a product that is not installed.
constexpr ResultCode ERR_PRODUCT_NOT_INSTALLED = 0xE0603008u;
// A repair by an installer of another version than the installed one.
constexpr ResultCode ERR_PRODUCT_VERSION_DIFFERS = 0xE0603009u;
// A switch of the command line, its value or the install directory it
// names cannot be used (exit code 1639).
constexpr ResultCode ERR_INVALID_ARGUMENTS = 0xE060300Au;
constexpr ResultCode ERR_XML_NO_ATTRIBUTE = 0xE0607003u;
constexpr ResultCode ERR_XML_PARSE = 0xE0609000u;
constexpr ResultCode ERR_SCRIPT_INCOMPLETE = 0xE0609001u;
constexpr ResultCode ERR_FAILED = 0xE0FFFFFFu;

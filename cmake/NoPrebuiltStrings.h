// Included before every C++ source of the Windows product, which is built
// without exceptions. The C++ runtime's ready-made std::string and
// std::wstring members were compiled with exceptions: calling them would
// bring the runtime's exception machinery into the installer (its unwinder,
// its exception classes and, through them, the POSIX threads library).
// -1 is the runtime's own setting that leaves out only basic_string's
// ready-made members, so the compiler builds the ones the installer uses
// from the headers, without exceptions, like any other template.
#pragma once
#ifdef __cplusplus
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
#endif

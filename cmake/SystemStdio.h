// Included first in TinyXML's sources in the Windows product. The C++
// runtime's headers switch MinGW's stdio to MinGW's own C99 printf and scanf
// (libmingwex's, with their own conversions of numbers, tens of KB in the
// installer stub). TinyXML prints and reads numbers only where the installer
// never calls it (printing a document, typed attribute values), so its few
// calls go to the system's C runtime (msvcrt.dll) instead: <stdio.h> is read
// here, before a C++ header can switch it.
#pragma once
#define __USE_MINGW_ANSI_STDIO 0
#include <stdio.h>
#undef __USE_MINGW_ANSI_STDIO

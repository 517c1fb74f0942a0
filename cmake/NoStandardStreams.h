// Included before every source that includes TinyXML's header in the
// Windows product. TinyXML includes <iostream> only for its stream
// operators, which the installer never calls; <iostream> puts the
// initialiser of the standard streams into every such file, and that keeps
// all of the C++ runtime's streams and locales in the executable (most of
// the installer's size). <istream> and <ostream> declare the same classes
// without the initialiser.
#pragma once
#ifdef __cplusplus
#include <istream>
#include <ostream>
#ifndef _GLIBCXX_IOSTREAM
#define _GLIBCXX_IOSTREAM 1
#endif
#endif

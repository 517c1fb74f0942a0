# TinyXML from Debian's source package (patches applied), fetched into the
# build tree by scripts/bootstrap and compiled here for either target.
set(ZS_TINYXML_DIR "${CMAKE_SOURCE_DIR}/build/deps/tinyxml" CACHE PATH
    "TinyXML sources (Debian's source package, patches applied)")
if(NOT EXISTS "${ZS_TINYXML_DIR}/tinyxml.h")
  message(FATAL_ERROR "TinyXML sources not found in ${ZS_TINYXML_DIR}; run scripts/bootstrap")
endif()
add_library(tinyxml STATIC
  ${ZS_TINYXML_DIR}/tinyxml.cpp
  ${ZS_TINYXML_DIR}/tinystr.cpp
  ${ZS_TINYXML_DIR}/tinyxmlerror.cpp
  ${ZS_TINYXML_DIR}/tinyxmlparser.cpp)
target_include_directories(tinyxml SYSTEM PUBLIC ${ZS_TINYXML_DIR})
target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
# Third-party code: keep its warnings out of our build output.
target_compile_options(tinyxml PRIVATE -w)
# In the Windows product, TinyXML's sources and the one source of ours that
# includes its header do without the standard streams' initialiser (see
# NoStandardStreams.h), and TinyXML's own printf and scanf calls go to the
# system's C runtime (see SystemStdio.h).
if(WIN32)
  target_compile_options(tinyxml PRIVATE
    ${ZS_PRODUCT_CXX_OPTIONS}
    "SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/SystemStdio.h"
    "SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/NoStandardStreams.h")
endif()

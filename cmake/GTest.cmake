# GoogleTest built from the sources of Debian's googletest package, for the
# target being built (native or MinGW-w64).
set(ZS_GTEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${ZS_GTEST_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${ZS_GTEST_DIR}; run scripts/bootstrap")
endif()
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${ZS_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

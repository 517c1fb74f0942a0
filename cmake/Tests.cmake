# Test executables, one per directory under tests/ (see the rules at the top
# of the main CMakeLists.txt). Windows tests run under Wine in both prefixes,
# always with a time limit.

set(ZS_WINE_TIMEOUT 300 CACHE STRING "Time limit in seconds of each Windows test")
set(ZS_FUZZ_SECONDS 15 CACHE STRING "How long each fuzz target runs as a test")
option(ZS_VM32 "On a host that runs no 32-bit code, run the 32-bit Windows tests in the test virtual machine" OFF)

# Shared test helpers.
file(GLOB ZS_TSUP_ALL CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
set(ZS_TSUP_SRC ${ZS_TSUP_ALL})
if(ZS_WINDOWS)
  list(FILTER ZS_TSUP_SRC EXCLUDE REGEX "_posix\\.cpp$")
else()
  list(FILTER ZS_TSUP_SRC EXCLUDE REGEX "_win\\.cpp$")
endif()
add_library(ztestsupport STATIC ${ZS_TSUP_SRC})
target_include_directories(ztestsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(ztestsupport PUBLIC zcore GTest::gtest GTest::gmock)
target_compile_definitions(ztestsupport PUBLIC
  ZS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZS_BINARY_DIR="${CMAKE_BINARY_DIR}")
if(ZS_WINDOWS)
  target_link_libraries(ztestsupport PUBLIC zwin)
endif()

# Prefix kinds the Windows tests run in. The 32-bit product's tests run in
# both prefixes; on a host that cannot run Wine's 32-bit loader they cannot
# run at all, and the 64-bit test build (toolchain-mingw64) runs them in the
# 64-bit prefix instead. With ZS_VM32 the 32-bit tests run there all the
# same, each through tests/wine/on-i386, which starts them in a virtual
# machine (tests/vm/run-in-vm) with an emulated CPU, so their time limits
# grow by ZS_TIMEOUT_SCALE.
set(ZS_PREFIXES "")
set(ZS_ON_I386 "")
set(ZS_TIMEOUT_SCALE 1)
if(ZS_WINDOWS)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/host-runs-i386
                  RESULT_VARIABLE zs_i386_rc)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZS_PREFIXES win64)
  elseif(zs_i386_rc EQUAL 0)
    set(ZS_PREFIXES win64 win32)
  elseif(ZS_VM32)
    set(ZS_PREFIXES win64 win32)
    set(ZS_ON_I386 ${CMAKE_SOURCE_DIR}/tests/wine/on-i386)
    set(ZS_TIMEOUT_SCALE 6)
    message(STATUS "This host runs no 32-bit code: the 32-bit tests run in the test virtual machine")
  else()
    message(STATUS "This host runs no 32-bit code: the 32-bit tests are built, not run")
  endif()
endif()
math(EXPR zs_wine_timeout "${ZS_WINE_TIMEOUT} * ${ZS_TIMEOUT_SCALE}")
math(EXPR zs_long_timeout "900 * ${ZS_TIMEOUT_SCALE}")
math(EXPR zs_dist_timeout "1800 * ${ZS_TIMEOUT_SCALE}")
math(EXPR zs_call_timeout "120 * ${ZS_TIMEOUT_SCALE}")

file(GLOB ZS_TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${ZS_TEST_DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(name ${dir} NAME)
  if(name MATCHES "^(support|wine|fuzz|e2e|data)$")
    continue()
  endif()
  file(GLOB_RECURSE portable CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(sources ${portable})
  if(ZS_WINDOWS)
    # *_guitest.cpp are Windows tests that show windows: their executable
    # runs on a virtual X display.
    file(GLOB_RECURSE wintests CONFIGURE_DEPENDS ${dir}/*_wintest.cpp ${dir}/*_wintest.rc
         ${dir}/*_guitest.cpp)
    file(GLOB_RECURSE guitests CONFIGURE_DEPENDS ${dir}/*_guitest.cpp)
    list(APPEND sources ${wintests})
  endif()
  if(NOT sources)
    continue()
  endif()
  set(exe ${name}_tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ztestsupport GTest::gtest_main)
  target_compile_options(${exe} PRIVATE ${ZS_WARNINGS})
  if(ZS_WINDOWS)
    # Every Windows test runs on a virtual display of its own, in a prefix
    # of its own (a copy of the kind's prefix): a message box on a path that
    # must show none waits there as it would for a person. Where no test
    # shows windows (no *_guitest.cpp) a window that shows at all fails
    # the test at once.
    set(display --xvfb)
    if(NOT guitests)
      list(APPEND display --windowless)
    endif()
    foreach(prefix ${ZS_PREFIXES})
      add_test(NAME ${prefix}.${name}
               COMMAND ${ZS_ON_I386} ${ZS_WINE_RUN} --root ${ZS_WINE_ROOT} ${prefix} ${display}
                       --prefix ${name} $<TARGET_FILE:${exe}>)
      set_tests_properties(${prefix}.${name} PROPERTIES
        TIMEOUT ${zs_wine_timeout}
        ENVIRONMENT "ZS_PREFIX_KIND=${prefix};ZS_TIMEOUT_SCALE=${ZS_TIMEOUT_SCALE}")
    endforeach()
  else()
    add_test(NAME native.${name} COMMAND ${exe})
    set_tests_properties(native.${name} PROPERTIES TIMEOUT 600)
  endif()
endforeach()

# End-to-end tests: tests/e2e/*_e2e.sh, run in the Windows build with the
# source dir, build dir, Wine runner and prefix kind.
if(ZS_WINDOWS)
  file(GLOB ZS_E2E CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*_e2e.sh)
  foreach(script ${ZS_E2E})
    get_filename_component(name ${script} NAME_WE)
    foreach(prefix ${ZS_PREFIXES})
      # The release tarball runs nothing under Wine: it is checked once,
      # with the 64-bit prefix.
      if(name STREQUAL "zpack_dist_e2e" AND NOT prefix STREQUAL "win64")
        continue()
      endif()
      add_test(NAME ${prefix}.e2e.${name}
               COMMAND ${ZS_ON_I386} bash ${script} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${prefix})
      set_tests_properties(${prefix}.e2e.${name} PROPERTIES
        TIMEOUT ${zs_wine_timeout} ENVIRONMENT
        "ZS_WINE_RUN=${ZS_WINE_RUN};ZS_WINE_ROOT=${ZS_WINE_ROOT};ZS_WINE_TIMEOUT_EACH=${zs_call_timeout};ZS_TIMEOUT_SCALE=${ZS_TIMEOUT_SCALE}")
    endforeach()
  endforeach()
endif()

# Fuzz targets (native clang only): tests/fuzz/*_fuzz.cpp, linked against
# one coverage-instrumented copy of the portable sources.
if(NOT ZS_WINDOWS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  file(GLOB ZS_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
  if(ZS_FUZZERS)
    add_library(zcore_fuzz STATIC ${ZS_CORE_SRC} ${ZS_PLATFORM_SRC})
    target_include_directories(zcore_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zcore_fuzz PUBLIC tinyxml ${ZS_CODEC_LIBS})
    target_compile_options(zcore_fuzz PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  foreach(src ${ZS_FUZZERS})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE zcore_fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${corpus})
    set(seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/seeds/${name})
    if(NOT EXISTS ${seeds})
      set(seeds "")
    endif()
    add_test(NAME fuzz.${name}
             COMMAND ${name} -max_total_time=${ZS_FUZZ_SECONDS} -rss_limit_mb=2048 ${corpus} ${seeds})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
  endforeach()
endif()

# Every Windows executable imports only system DLLs.
if(ZS_WINDOWS)
  string(REGEX REPLACE "g\\+\\+(-posix)?$" "objdump" zs_objdump "${CMAKE_CXX_COMPILER}")
  add_test(NAME imports
           COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/check-imports ${zs_objdump} ${CMAKE_BINARY_DIR})
  set_tests_properties(imports PROPERTIES TIMEOUT 60)
  # ... and the installer stub statically only the DLLs Windows always takes
  # from the system directory.
  if(TARGET SetupStub)
    add_test(NAME stub-imports
             COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/check-stub-imports ${zs_objdump} $<TARGET_FILE:SetupStub>)
    set_tests_properties(stub-imports PROPERTIES TIMEOUT 60)
  endif()
endif()

# The tests of the installer's entry start the built installer stub; they
# also run on the stub's own guards of function-local statics.
if(ZS_WINDOWS AND TARGET app_tests AND TARGET SetupStub)
  add_dependencies(app_tests SetupStub)
  target_sources(app_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/app/CxxStaticGuards.cpp)
endif()

# Helpers of the Windows tests in tests/sysutil, built next to the test
# executable, which finds them there: a small program to start, end and
# hold files with, and DLLs that carry nothing but a version resource.
if(ZS_WINDOWS AND TARGET sysutil_tests)
  set(zs_helpers ${CMAKE_SOURCE_DIR}/tests/sysutil/helpers)
  add_executable(zs_proc_helper ${zs_helpers}/ProcHelper.c)
  target_link_options(zs_proc_helper PRIVATE -municode)
  add_dependencies(sysutil_tests zs_proc_helper)
  # The same program built for x86-64, for the tests of a 32-bit build that
  # reach a 64-bit process (built where the 64-bit compiler is there).
  find_program(ZS_HELPER64_GCC x86_64-w64-mingw32-gcc-posix)
  if(ZS_HELPER64_GCC)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/zs_proc_helper64.exe
      COMMAND ${ZS_HELPER64_GCC} -municode -O2 -s -static ${zs_helpers}/ProcHelper.c
              -o ${CMAKE_BINARY_DIR}/zs_proc_helper64.exe
      DEPENDS ${zs_helpers}/ProcHelper.c
      VERBATIM)
    add_custom_target(zs_proc_helper64 DEPENDS ${CMAKE_BINARY_DIR}/zs_proc_helper64.exe)
    add_dependencies(sysutil_tests zs_proc_helper64)
  endif()
  # The installation tests of tests/app start it from a package.
  if(TARGET app_tests)
    add_dependencies(app_tests zs_proc_helper)
  endif()
  foreach(variant VersionOld VersionNew VersionTagged VersionNoTranslation VersionGerman)
    add_library(zs_${variant} SHARED ${zs_helpers}/VersionStub.c ${zs_helpers}/${variant}.rc)
    set_target_properties(zs_${variant} PROPERTIES PREFIX "")
    add_dependencies(sysutil_tests zs_${variant})
  endforeach()
endif()

# The paths of text and package names in code page 936 (Chinese, PRC),
# which the system's ANSI code page decides on Windows: run once more with
# Wine set to that locale, in a prefix of their own. Here a skipped test,
# or none run at all, is a failure.
if(ZS_WINDOWS)
  foreach(prefix ${ZS_PREFIXES})
    foreach(dir text package)
      if(NOT TARGET ${dir}_tests)
        continue()
      endif()
      add_test(NAME ${prefix}.${dir}.cp936
               COMMAND ${ZS_ON_I386} ${ZS_WINE_RUN} --root ${ZS_WINE_ROOT} ${prefix} --xvfb --windowless
                       --prefix ${dir}-zh_CN --locale zh_CN.UTF-8
                       $<TARGET_FILE:${dir}_tests> --gtest_filter=*936*)
      set_tests_properties(${prefix}.${dir}.cp936 PROPERTIES
        TIMEOUT ${zs_wine_timeout}
        ENVIRONMENT "ZS_PREFIX_KIND=${prefix};ZS_TIMEOUT_SCALE=${ZS_TIMEOUT_SCALE}"
        FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]|\\[  PASSED  \\] 0 tests")
    endforeach()
  endforeach()
endif()

# Stubs for the tests of `zpack build` and of the installer writer in
# tests/pe: small Windows programs that carry the kinds of resources an
# installer stub has. The native build (where the packer runs)
# cross-compiles them with the MinGW-w64 tools: a 32-bit one whose resource
# section is followed by relocations, a 32-bit one whose resource section is
# the last, and an unstripped 64-bit one.
if(NOT ZS_WINDOWS AND (TARGET package_tests OR TARGET pe_tests))
  find_program(ZS_MINGW32_GCC i686-w64-mingw32-gcc-posix)
  find_program(ZS_MINGW32_WINDRES i686-w64-mingw32-windres)
  find_program(ZS_MINGW64_GCC x86_64-w64-mingw32-gcc-posix)
  find_program(ZS_MINGW64_WINDRES x86_64-w64-mingw32-windres)
  if(ZS_MINGW32_GCC AND ZS_MINGW32_WINDRES AND ZS_MINGW64_GCC AND ZS_MINGW64_WINDRES)
    set(zs_stub_src ${CMAKE_SOURCE_DIR}/tests/package/data/stub-src)
    set(zs_stub_dir ${CMAKE_BINARY_DIR}/test-stubs)
    set(zs_stubs ${zs_stub_dir}/stub32.exe ${zs_stub_dir}/stub32-last.exe ${zs_stub_dir}/stub64.exe)
    add_custom_command(OUTPUT ${zs_stubs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${zs_stub_dir}
      COMMAND ${ZS_MINGW32_WINDRES} -I${zs_stub_src} ${zs_stub_src}/Stub.rc -O coff -o ${zs_stub_dir}/stub32.res.o
      COMMAND ${ZS_MINGW32_GCC} -mwindows -O2 -s -Wl,--large-address-aware ${zs_stub_src}/StubMain.c
              ${zs_stub_dir}/stub32.res.o -o ${zs_stub_dir}/stub32.exe
      COMMAND ${ZS_MINGW32_GCC} -mwindows -O2 -s -Wl,--large-address-aware,--disable-dynamicbase,--disable-reloc-section
              ${zs_stub_src}/StubMain.c ${zs_stub_dir}/stub32.res.o -o ${zs_stub_dir}/stub32-last.exe
      COMMAND ${ZS_MINGW64_WINDRES} -I${zs_stub_src} ${zs_stub_src}/Stub.rc -O coff -o ${zs_stub_dir}/stub64.res.o
      COMMAND ${ZS_MINGW64_GCC} -mwindows -g ${zs_stub_src}/StubMain.c ${zs_stub_dir}/stub64.res.o
              -o ${zs_stub_dir}/stub64.exe
      DEPENDS ${zs_stub_src}/StubMain.c ${zs_stub_src}/Stub.rc ${zs_stub_src}/Stub.manifest ${zs_stub_src}/Stub.ico
      VERBATIM)
    add_custom_target(zs_test_stubs DEPENDS ${zs_stubs})
    foreach(zs_stub_user package_tests pe_tests)
      if(TARGET ${zs_stub_user})
        add_dependencies(${zs_stub_user} zs_test_stubs)
      endif()
    endforeach()
  endif()
  if(TARGET package_tests AND TARGET zpack)
    add_dependencies(package_tests zpack)
  endif()
endif()

# The end-to-end test of `zpack build` may first have to build the native
# packer, so it gets more time.
foreach(prefix ${ZS_PREFIXES})
  if(TEST ${prefix}.e2e.zpack_build_e2e)
    set_tests_properties(${prefix}.e2e.zpack_build_e2e PROPERTIES TIMEOUT ${zs_long_timeout})
  endif()
  # The release tarball builds the shipped packer and the 32-bit stub first.
  if(TEST ${prefix}.e2e.zpack_dist_e2e)
    set_tests_properties(${prefix}.e2e.zpack_dist_e2e PROPERTIES TIMEOUT ${zs_dist_timeout} RUN_SERIAL TRUE)
  endif()
  # So may the tests that install the example product.
  foreach(name silent_install_e2e wizard_install_e2e wizard_language_e2e)
    if(TEST ${prefix}.e2e.${name})
      set_tests_properties(${prefix}.e2e.${name} PROPERTIES TIMEOUT ${zs_long_timeout})
    endif()
  endforeach()
endforeach()

# The package probe: prints the listing of the package it carries, found as
# the installer finds its own. Used as the stub of an installer in the
# end-to-end test of `zpack build`, which runs it under Wine.
if(ZS_WINDOWS)
  add_executable(zs_package_probe ${CMAKE_SOURCE_DIR}/tests/package/data/stub-src/PackageProbe.cpp
                 ${CMAKE_SOURCE_DIR}/tests/package/data/stub-src/Stub.rc)
  target_include_directories(zs_package_probe PRIVATE ${CMAKE_SOURCE_DIR}/tests/package/data/stub-src)
  target_link_libraries(zs_package_probe PRIVATE zcore)
  target_link_options(zs_package_probe PRIVATE -municode)
endif()

# The wizard driver of the end-to-end tests: finds the installer's wizard,
# reads its texts and clicks its buttons from another process.
if(ZS_WINDOWS)
  add_executable(zs_wizard_driver ${CMAKE_SOURCE_DIR}/tests/e2e/driver/WizardDriverMain.cpp)
  target_compile_options(zs_wizard_driver PRIVATE ${ZS_WARNINGS})
  target_link_options(zs_wizard_driver PRIVATE -municode)
endif()

# Runs a program with the Administrators group for denying only, as a
# process without elevation: the end-to-end tests of per-user installs.
if(ZS_WINDOWS)
  add_executable(zs_restricted_run ${CMAKE_SOURCE_DIR}/tests/e2e/driver/RestrictedRunMain.cpp)
  target_compile_options(zs_restricted_run PRIVATE ${ZS_WARNINGS})
  target_link_options(zs_restricted_run PRIVATE -municode)
endif()

# The abnormal end's probe: a program built as the installer stub is, which
# the tests of tests/app start to break in one way or another.
if(ZS_WINDOWS AND TARGET app_tests)
  add_executable(zs_abnormal_end_probe WIN32 ${CMAKE_SOURCE_DIR}/tests/app/helpers/AbnormalEndProbe.cpp
                 ${CMAKE_SOURCE_DIR}/src/app/CxxRuntimeFailures.cpp)
  target_link_libraries(zs_abnormal_end_probe PRIVATE zwin)
  target_compile_options(zs_abnormal_end_probe PRIVATE ${ZS_PRODUCT_CXX_OPTIONS})
  target_link_options(zs_abnormal_end_probe PRIVATE -municode)
  add_dependencies(app_tests zs_abnormal_end_probe)
endif()

# The transaction's probe: a run that opens its transaction, changes a few
# files and waits to be killed, so that the tests of tests/app recover it.
if(ZS_WINDOWS AND TARGET app_tests)
  add_executable(zs_transaction_probe ${CMAKE_SOURCE_DIR}/tests/app/helpers/TransactionProbe.cpp)
  target_link_libraries(zs_transaction_probe PRIVATE zwin)
  target_compile_options(zs_transaction_probe PRIVATE ${ZS_WARNINGS})
  target_link_options(zs_transaction_probe PRIVATE -municode)
  add_dependencies(app_tests zs_transaction_probe)
endif()

# zstd and SHA-256 for the package's compressed form and its check.
#  - Windows: zstd's decompressor alone, compiled from Debian's source
#    package (fetched into the build tree by scripts/bootstrap); SHA-256
#    is the processor's SHA instructions, else the system's (CNG, loaded
#    at run time).
#  - native: Debian's libzstd (compression for the packer) and Nettle
#    where the processor has no SHA instructions.
if(ZS_WINDOWS)
  set(ZS_ZSTD_DIR "${CMAKE_SOURCE_DIR}/build/deps/zstd" CACHE PATH
      "zstd sources (Debian's source package, patches applied)")
  if(NOT EXISTS "${ZS_ZSTD_DIR}/lib/zstd.h")
    message(FATAL_ERROR "zstd sources not found in ${ZS_ZSTD_DIR}; run scripts/bootstrap")
  endif()
  set(zs_zstd_lib "${ZS_ZSTD_DIR}/lib")
  add_library(zstd_decompress STATIC
    ${zs_zstd_lib}/common/debug.c
    ${zs_zstd_lib}/common/entropy_common.c
    ${zs_zstd_lib}/common/error_private.c
    ${zs_zstd_lib}/common/fse_decompress.c
    ${zs_zstd_lib}/common/xxhash.c
    ${zs_zstd_lib}/common/zstd_common.c
    ${zs_zstd_lib}/decompress/huf_decompress.c
    ${zs_zstd_lib}/decompress/zstd_ddict.c
    ${zs_zstd_lib}/decompress/zstd_decompress.c
    ${zs_zstd_lib}/decompress/zstd_decompress_block.c)
  target_include_directories(zstd_decompress SYSTEM PUBLIC ${zs_zstd_lib})
  # Only what a decompressor needs: no legacy formats, no assembly (its
  # sources are for ELF targets), no trace hooks, no threads. One Huffman
  # decoder and one sequence decoder of the two each: the stub is 11 KB
  # smaller, and a 32-bit stub decompresses as fast as with both.
  target_compile_definitions(zstd_decompress PRIVATE
    ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM=1 ZSTD_NO_TRACE=1
    ZSTD_STRIP_ERROR_STRINGS=1 HUF_FORCE_DECOMPRESS_X1=1 ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT=1)
  target_compile_options(zstd_decompress PRIVATE -w)
  # The block and Huffman decoders optimised for speed even in the 32-bit
  # build, whose code is otherwise optimised for size: decompressing is the
  # installer's main work (1.5 times as fast as at -Os, 12 KB larger).
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set_source_files_properties(${zs_zstd_lib}/decompress/zstd_decompress_block.c
      ${zs_zstd_lib}/decompress/huf_decompress.c PROPERTIES COMPILE_OPTIONS -O2)
  endif()
  set(ZS_CODEC_LIBS zstd_decompress)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZS_LIBZSTD REQUIRED IMPORTED_TARGET libzstd)
  pkg_check_modules(ZS_NETTLE REQUIRED IMPORTED_TARGET nettle)
  find_package(Threads REQUIRED)
  set(ZS_CODEC_LIBS PkgConfig::ZS_LIBZSTD PkgConfig::ZS_NETTLE Threads::Threads)
endif()

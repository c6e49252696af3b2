# Libraries from Debian's packages (scripts/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(LIBZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LIBLZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBXXHASH REQUIRED IMPORTED_TARGET libxxhash)
find_package(BZip2 REQUIRED)
find_package(ZLIB REQUIRED)

# zopfli ships no pkg-config file; only the tests and the benchmark use it,
# as a reference, so a build of the product alone does not look for it.
if(KLAMPAKT_BUILD_TESTS OR KLAMPAKT_BUILD_BENCH)
  find_path(ZOPFLI_INCLUDE_DIR zopfli/zopfli.h REQUIRED)
  find_library(ZOPFLI_LIBRARY zopfli REQUIRED)
  add_library(klampakt_zopfli INTERFACE)
  target_include_directories(klampakt_zopfli INTERFACE ${ZOPFLI_INCLUDE_DIR})
  target_link_libraries(klampakt_zopfli INTERFACE ${ZOPFLI_LIBRARY})
endif()

# A checked build: every target, ours and the tests, with AddressSanitizer
# and UndefinedBehaviorSanitizer; any undefined behaviour stops the program,
# so a test that meets one fails. The fuzzing build (clang only) is checked
# the same way, with every library instrumented for libFuzzer besides; the
# fuzz targets in fuzz/ link the fuzzer itself.
option(KLAMPAKT_SANITIZE "Build everything with ASan and UBSan" OFF)
option(KLAMPAKT_FUZZ "Build the fuzz targets in fuzz/ (needs clang)" OFF)
if(KLAMPAKT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KLAMPAKT_FUZZ needs clang (CXX=clang++-16)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(KLAMPAKT_SANITIZE OR KLAMPAKT_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings and output places, applied to every target of ours by one helper.
function(klampakt_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                           -Wconversion -Wsign-conversion -Wshadow)
  if(KLAMPAKT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  # Source file names relative to the tree, so a fatal error's location is
  # the same wherever the tree is built.
  target_compile_options(${target} PRIVATE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
endfunction()

# A library of ours: klampakt_library(NAME SOURCES... [DEPS ...])
function(klampakt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  klampakt_set_options(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The main program, in bin/.
function(klampakt_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  klampakt_set_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KLAMPAKT_BIN_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION ${KLAMPAKT_INSTALL_BIN})
endfunction()

# A companion program, in libexec/klampakt/ under its own name (OUTPUT).
function(klampakt_companion name)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  klampakt_set_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KLAMPAKT_LIBEXEC_DIR}
    OUTPUT_NAME ${ARG_OUTPUT})
  install(TARGETS ${name} RUNTIME DESTINATION ${KLAMPAKT_INSTALL_LIBEXEC})
endfunction()

# A unit test binary: klampakt_test(NAME SOURCES... DEPS ... [LABELS ...]
# [TIMEOUT seconds]). Tests find the built programs through the environment
# variables set here; the rerun cache is off, so that no test leans on
# another's records or writes to the home folder; the locale is C.UTF-8
# whatever the caller's, since the peers (unzip) match non-ASCII names only
# under a UTF-8 locale; Python writes no bytecode into the source tree.
# TIMEOUT (300 s unless
# given) only stops a hung test: heavy ones give more, so that a loaded
# two-core machine still finishes.
function(klampakt_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  klampakt_set_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # The properties are set by a script of our own that CTest runs after the
  # discovered tests are declared: gtest_discover_tests splits a list value
  # such as ENVIRONMENT's at every semicolon on its way through.
  set(environment "KLAMPAKT_BIN_DIR=${KLAMPAKT_BIN_DIR};KLAMPAKT_LIBEXEC_DIR=${KLAMPAKT_LIBEXEC_DIR};KLAMPAKT_SOURCE_DIR=${PROJECT_SOURCE_DIR};KLAMPAKT_CACHE=off;LC_ALL=C.UTF-8;PYTHONDONTWRITEBYTECODE=1")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script}
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${environment}\" LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Shared build helpers: one static library per area, three-line tests.

include(${CMAKE_CURRENT_LIST_DIR}/UnitySkip.cmake)

set(RDESK_WARNINGS -Wall -Wextra -pedantic -Wno-missing-field-initializers)
# Both compilers build the code without a warning; the sanitizer build (clang)
# stops at a new one.
if(RDESK_SANITIZE)
  list(APPEND RDESK_WARNINGS -Werror)
endif()

# rdesk_add_area(<name> SOURCES ... LINK ...)
# A static library whose public include root is src/, so that code includes
# "<area>/<Unit>.h". LINK names the areas below it.
function(rdesk_add_area name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${RDESK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  rdesk_unity_skip(${name})
endfunction()

# rdesk_add_test(<name> SOURCES ... LINK ...)
# The GoogleTest sources of one part of an area, with the offscreen
# QApplication main (the main sets QT_QPA_PLATFORM itself, since discovery runs
# without test properties). <name> is an object library, so that a part keeps
# its own compile definitions, form search paths and dependencies; the parts of
# one test folder (tests/<area>, tests/race) link into one program,
# rdesk_<area>_tests, because every link of a Qt and GoogleTest program costs
# seconds. Each test suite is registered with CTest as one test
# (rdesk_register_suites). A source or header
# that an earlier part of the same program already compiles or runs moc on (a
# simulated station, a sample report) is left to that part.
function(rdesk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" _group "${_rel}")
  set(_program rdesk_${_group}_tests)

  get_property(_compiled GLOBAL PROPERTY RDESK_TEST_SOURCES_${_group})
  set(_sources)
  foreach(_src IN LISTS ARG_SOURCES)
    get_filename_component(_abs ${_src} ABSOLUTE)
    if(_abs MATCHES "\\.(cpp|cxx|cc|h|hpp)$")
      if(_abs IN_LIST _compiled)
        continue()
      endif()
      list(APPEND _compiled ${_abs})
    endif()
    list(APPEND _sources ${_abs})
  endforeach()
  set_property(GLOBAL PROPERTY RDESK_TEST_SOURCES_${_group} ${_compiled})

  add_library(${name} OBJECT ${_sources})
  target_compile_options(${name} PRIVATE ${RDESK_WARNINGS})
  rdesk_unity_skip(${name})
  target_link_libraries(${name} PUBLIC rdesk_testsupport ${ARG_LINK})

  if(NOT TARGET ${_program})
    add_executable(${_program})
    set_target_properties(${_program} PROPERTIES LINKER_LANGUAGE CXX
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/${_group})
    rdesk_register_suites(${_program})
  endif()
  target_link_libraries(${_program} PRIVATE ${name})
endfunction()

# rdesk_add_bench(<name> SOURCES ... LINK ...)
function(rdesk_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LINK})
endfunction()

# rdesk_add_fuzzer(<name> SOURCES ... LINK ...)
# A libFuzzer target "fuzz_<name>" (fuzz build only: configure with
# -DRDESK_FUZZ=ON and clang). Its seed corpus is fuzz/corpus/<name>/; `make
# fuzz` runs every target for FUZZ_SECONDS. Outside the fuzz build it does
# nothing, so a call may stand anywhere.
function(rdesk_add_fuzzer name)
  if(NOT RDESK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE ${RDESK_WARNINGS})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINK})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  add_dependencies(rdesk_fuzzers fuzz_${name})
endfunction()

# rdesk_include_parts(<part> ...)
# An area built from parts in sub-folders: includes each part's
# <part>/Sources.cmake (it appends to the area's source list) and watches the
# folders, so that a part that appears later configures the build again.
macro(rdesk_include_parts)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_part ${ARGN})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_part})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_part})
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_part}/Sources.cmake)
      include(${CMAKE_CURRENT_SOURCE_DIR}/${_part}/Sources.cmake)
    endif()
  endforeach()
endmacro()

# rdesk_add_test_parts(<part> ...)
# The tests of an area's parts: each <part>/CMakeLists.txt that exists, with
# the folders watched as above.
macro(rdesk_add_test_parts)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_part ${ARGN})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_part})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_part})
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_part}/CMakeLists.txt)
      add_subdirectory(${_part})
    endif()
  endforeach()
endmacro()

# rdesk_register_suites(<program>)
# Registers each test suite of a GoogleTest program with CTest as one test
# that runs the suite's tests in one process: the program lists its tests when
# ctest starts (after each build of it), cmake/SuiteTests.cmake writes the
# suites. Starting a Qt program costs a short test most of its time, so a
# program started per test made a third of the suite's time on two cores.
# A single test runs as before: the program with --gtest_filter=Suite.Test.
set(RDESK_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SuiteTests.cmake)
function(rdesk_register_suites program)
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake)
  set(_suites ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake)
  file(GENERATE OUTPUT ${_include} CONTENT
"set(RDESK_TEST_PROGRAM [==[$<TARGET_FILE:${program}>]==])
set(RDESK_TEST_PROGRAM_NAME [==[${program}]==])
set(RDESK_TEST_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(RDESK_SUITES_FILE [==[${_suites}]==])
set(RDESK_SUITE_TIMEOUT 1200)
include([==[${RDESK_SUITE_TESTS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

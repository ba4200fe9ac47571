# Checks that no area includes a header of an area above it.
#
#   cmake -DROOT=<source folder> -P cmake/CheckLayers.cmake
#
# Every file under src/<area>/ and tests/<area>/ is scanned for
# `#include "<area>/..."`; an include of an area higher in RDESK_LAYERS fails
# the check with the file, the line and the include. The list holds the areas
# still to come, so their folders are checked from their first file on.
# `platform/db/...` is the area platform_db.

cmake_minimum_required(VERSION 3.25)

set(RDESK_LAYERS platform platform_db data report frame devices entries courses startlists finish app)

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: ROOT (the source folder) is not set")
endif()

# The area of a path below src/ or tests/ ("platform/db/Table.h" -> platform_db),
# empty when it names none.
function(rdesk_area_of path out)
  set(area "")
  if(path MATCHES "^platform/db/")
    set(area platform_db)
  elseif(path MATCHES "^([a-z_]+)/")
    set(first ${CMAKE_MATCH_1})
    if(first IN_LIST RDESK_LAYERS)
      set(area ${first})
    endif()
  endif()
  set(${out} "${area}" PARENT_SCOPE)
endfunction()

set(violations "")
set(checked 0)
foreach(top src tests)
  file(GLOB_RECURSE files RELATIVE ${ROOT}/${top}
       ${ROOT}/${top}/*.h ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.ui)
  foreach(file IN LISTS files)
    rdesk_area_of("${file}" own)
    if(own STREQUAL "")
      continue() # tests/support and files outside the areas
    endif()
    list(FIND RDESK_LAYERS ${own} ownLevel)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${top}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(target ${CMAKE_MATCH_1})
      rdesk_area_of("${target}" used)
      if(used STREQUAL "")
        continue()
      endif()
      list(FIND RDESK_LAYERS ${used} usedLevel)
      if(usedLevel GREATER ownLevel)
        string(APPEND violations "\n  ${top}/${file} (${own}) includes \"${target}\" (${used})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "CheckLayers: no files found under ${ROOT}/src and ${ROOT}/tests")
endif()
if(violations)
  message(FATAL_ERROR "An area includes an area above it (order: ${RDESK_LAYERS}):${violations}")
endif()
message(STATUS "Layer order kept in ${checked} files")

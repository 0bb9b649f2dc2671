cmake_minimum_required(VERSION 3.25)
# Fails when a source folder includes a header from a folder above it. Dependencies point down
# only: app over protected and cryptogram, protected over des, the triple-DES engine with its
# generated S-box circuits; those over console, console over platform, and platform at the
# bottom, which des may use for what it asks of the processor.
#
# A layer is a folder of src. A file belongs to the deepest layer whose folder holds it, and so
# does the header an include names (the platform's halves, in its subfolders, are platform).
#
#   cmake -DSOURCE_DIR=<src> -P check-layers.cmake
set(layers app protected des cryptogram console platform)
set(allowed_app app protected des cryptogram console platform)
set(allowed_protected protected des console platform)
set(allowed_des des platform)
set(allowed_cryptogram cryptogram console platform)
set(allowed_console console platform)
set(allowed_platform platform)

# Sets `result` to the deepest layer whose folder holds `path` (relative to src), or to "".
function(find_layer path result)
  set(deepest "")
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}" length)
    string(LENGTH "${deepest}" deepestLength)
    if(path MATCHES "^${layer}/" AND length GREATER deepestLength)
      set(deepest "${layer}")
    endif()
  endforeach()
  set(${result} "${deepest}" PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(violations "")
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
  find_layer("${shown}" layer)
  file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    find_layer("${header}" folder)
    if(NOT folder IN_LIST allowed_${layer})
      string(REGEX REPLACE "/[^/]*$" "" shownFolder "${header}")
      list(APPEND violations "${shown} includes from ${shownFolder}/")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that point up:\n  ${text}")
endif()

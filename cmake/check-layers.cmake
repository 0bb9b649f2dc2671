cmake_minimum_required(VERSION 3.25)
# Fails when a source folder includes a header from a folder above it. Dependencies point down
# only: app over protected and cryptogram, those over console, console over platform, and
# platform at the bottom.
#
#   cmake -DSOURCE_DIR=<src> -P check-layers.cmake
set(allowed_app app protected cryptogram console platform)
set(allowed_protected protected console platform)
set(allowed_cryptogram cryptogram console platform)
set(allowed_console console platform)
set(allowed_platform platform)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(violations "")
foreach(layer IN ITEMS app protected cryptogram console platform)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" folder "${line}")
      if(NOT folder IN_LIST allowed_${layer})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        list(APPEND violations "${shown} includes from ${folder}/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that point up:\n  ${text}")
endif()

# Copies the text file SOURCE to OUTPUT for a package, run as `cmake -P`:
#
#   -DSOURCE=FILE -DOUTPUT=FILE [-DSECTIONS="## A|### B"] [-DLINE_ENDINGS=CRLF]
#
# SECTIONS, for a Markdown file, names by their heading lines the sections to keep, separated by
# "|"; the text before the first section heading is kept too, and the sections follow in the order
# named. A section runs from its heading to the next heading of its level or a higher one (fewer
# "#"). A missing heading is an error, so that a renamed section cannot silently drop out of a
# package. LINE_ENDINGS=CRLF writes Windows line endings.

cmake_minimum_required(VERSION 3.25)

file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")

# The position of the first heading of LEVEL hashes or fewer at or after FROM in `text`, or the
# length of `text`.
function(find_heading_end from level result)
  string(SUBSTRING "${text}" ${from} -1 rest)
  string(LENGTH "${text}" end)
  foreach(hashes RANGE 1 ${level})
    string(REPEAT "#" ${hashes} marker)
    string(FIND "${rest}" "\n${marker} " found)
    if(found GREATER_EQUAL 0)
      math(EXPR found "${from} + ${found} + 1")
      if(found LESS end)
        set(end ${found})
      endif()
    endif()
  endforeach()
  set(${result} ${end} PARENT_SCOPE)
endfunction()

if(DEFINED SECTIONS AND NOT SECTIONS STREQUAL "")
  string(FIND "${text}" "\n## " introEnd)
  if(introEnd LESS 0)
    message(FATAL_ERROR "${SOURCE} has no section heading")
  endif()
  math(EXPR introEnd "${introEnd} + 1")
  string(SUBSTRING "${text}" 0 ${introEnd} kept)
  string(REPLACE "|" ";" headings "${SECTIONS}")
  foreach(heading IN LISTS headings)
    string(FIND "${text}" "\n${heading}\n" start)
    if(start LESS 0)
      message(FATAL_ERROR "${SOURCE} has no section \"${heading}\"")
    endif()
    math(EXPR start "${start} + 1")
    string(REGEX MATCH "^#+" hashes "${heading}")
    string(LENGTH "${hashes}" level)
    math(EXPR bodyStart "${start} + 1")
    find_heading_end(${bodyStart} ${level} end)
    math(EXPR length "${end} - ${start}")
    string(SUBSTRING "${text}" ${start} ${length} section)
    # A subsection kept alone becomes a section of its own.
    if(level GREATER 2)
      string(SUBSTRING "${section}" ${level} -1 section)
      set(section "##${section}")
    endif()
    string(APPEND kept "${section}")
  endforeach()
  string(REGEX REPLACE "\n+$" "\n" text "${kept}")
endif()

if(LINE_ENDINGS STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")

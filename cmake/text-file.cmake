# Copies a text file to OUTPUT as a package carries it, run as `cmake -P`:
#
#   -DSOURCE=FILE[|FILE...] -DOUTPUT=FILE [-DKEEP="TAG|TAG"] [-DSECTIONS="## A|### B=## C"]
#   [-DRAISE_HEADINGS=ON] [-DPREFACE=TEXT] [-DCHARACTERS=ASCII|BOM] [-DLINE_ENDINGS=CRLF]
#
# Several SOURCE files are joined, a blank line between each two.
#
# KEEP names the tags of the marked passages to keep, separated by "|". A marked passage of a
# Markdown file runs from a line `<!-- TAG -->` to a line `<!-- /TAG -->` (HTML comments, which
# Markdown shows as nothing; indented as the list item they stand in, if they do); a passage whose
# tag KEEP does not name is dropped, and the marker lines themselves always are. Passages are
# dropped before sections are chosen. A passage of one system is labelled for readers who see both
# (`- *On Windows:* The file ...`): a kept passage loses that label, the exact form `*On Tag:* `
# with the tag's first letter in capitals, at the start of its first line after any indentation
# and list or definition marker ("- ", ": "), since a text made for one system needs none.
#
# SECTIONS, for a Markdown file, names by their heading lines the sections to keep, separated by
# "|"; the text before the first section heading is kept too, and the sections follow in the order
# named. A section runs from its heading to the next heading of its level or a higher one (fewer
# "#"). A missing heading is an error, so that a renamed section cannot silently drop out of a
# package. "HEADING=NEW" keeps the section HEADING under the heading line NEW.
#
# RAISE_HEADINGS takes one "#" from every heading of two or more (what a converter that makes
# sections of "#" headings needs, from a text whose sections are "##" on the web).
#
# PREFACE is a paragraph put first, wrapped, followed by a blank line.
#
# CHARACTERS=ASCII writes plain ASCII, which every Windows editor and console shows as it is: the
# typographic characters of the text become their ASCII spelling (x for the multiplication sign,
# -- for the em dash, 1/2 for the fraction), and any other character that is not ASCII is an
# error, so that a new one cannot reach a package unseen. CHARACTERS=BOM keeps the text as it is
# and starts it with a UTF-8 byte-order mark when it is not pure ASCII, so that Windows editors
# read it as UTF-8. LINE_ENDINGS=CRLF writes Windows line endings.

cmake_minimum_required(VERSION 3.25)

set(text "")
string(REPLACE "|" ";" sources "${SOURCE}")
foreach(source IN LISTS sources)
  file(READ "${source}" part)
  if(NOT text STREQUAL "")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(APPEND text "\n\n")
  endif()
  string(APPEND text "${part}")
endforeach()
string(REPLACE "\r\n" "\n" text "${text}")

# The tags named in KEEP, then every marked passage of another tag, then the marker lines. Marker
# lines lose their indentation first (twice: two marker lines in a row share a line end).
foreach(pass RANGE 1)
  string(REGEX REPLACE "\n +(<!-- /?[a-z-]+ -->)\n" "\n\\1\n" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
endforeach()
string(REPLACE "|" ";" keptTags "${KEEP}")
string(REGEX MATCHALL "\n<!-- [a-z-]+ -->\n" openers "\n${text}")
list(TRANSFORM openers REPLACE "\n<!-- ([a-z-]+) -->\n" "\\1")
list(REMOVE_DUPLICATES openers)
foreach(tag IN LISTS openers)
  set(begin "<!-- ${tag} -->\n")
  set(end "<!-- /${tag} -->\n")
  if(tag IN_LIST keptTags)
    string(SUBSTRING "${tag}" 0 1 initial)
    string(TOUPPER "${initial}" initial)
    string(SUBSTRING "${tag}" 1 -1 rest)
    string(REGEX REPLACE "\n${begin}( *([-:] )?)\\*On ${initial}${rest}:\\* " "\n${begin}\\1"
           text "\n${text}")
    string(SUBSTRING "${text}" 1 -1 text)
    string(REPLACE "\n${begin}" "\n" text "\n${text}")
    string(REPLACE "\n${end}" "\n" text "${text}")
    string(SUBSTRING "${text}" 1 -1 text)
    continue()
  endif()
  while(TRUE)
    string(FIND "\n${text}" "\n${begin}" start)
    if(start LESS 0)
      break()
    endif()
    string(FIND "${text}" "\n${end}" stop)
    if(stop LESS start)
      message(FATAL_ERROR "${SOURCE}: a passage marked \"${tag}\" does not end")
    endif()
    string(LENGTH "\n${end}" endLength)
    math(EXPR afterEnd "${stop} + ${endLength}")
    string(SUBSTRING "${text}" 0 ${start} before)
    string(SUBSTRING "${text}" ${afterEnd} -1 after)
    # A passage between blank lines leaves one blank line, not two.
    if(before MATCHES "\n\n$" AND after MATCHES "^\n")
      string(SUBSTRING "${after}" 1 -1 after)
    endif()
    set(text "${before}${after}")
  endwhile()
endforeach()
if(text MATCHES "(^|\n)<!-- /?[a-z-]+ -->\n")
  message(FATAL_ERROR "${SOURCE}: a marker \"${CMAKE_MATCH_0}\" without its pair")
endif()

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
    set(newHeading "")
    if(heading MATCHES "^([^=]+)=(.+)$")
      set(heading "${CMAKE_MATCH_1}")
      set(newHeading "${CMAKE_MATCH_2}")
    endif()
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
    if(NOT newHeading STREQUAL "")
      string(LENGTH "${heading}" headingLength)
      string(SUBSTRING "${section}" ${headingLength} -1 section)
      set(section "${newHeading}${section}")
    elseif(level GREATER 2)
      string(SUBSTRING "${section}" ${level} -1 section)
      set(section "##${section}")
    endif()
    string(APPEND kept "${section}")
  endforeach()
  string(REGEX REPLACE "\n+$" "\n" text "${kept}")
endif()

if(RAISE_HEADINGS)
  string(REGEX REPLACE "\n#(#+ )" "\n\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
endif()

if(DEFINED PREFACE AND NOT PREFACE STREQUAL "")
  # Wrapped at 78 columns, as the texts it stands before.
  string(REPLACE " " ";" words "${PREFACE}")
  set(line "")
  set(preface "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER 78)
      string(APPEND preface "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(text "${preface}${line}\n\n${text}")
endif()

# Bytes outside printable ASCII, tabs and line ends.
set(notAscii "[^ -~\t\n]")
if(CHARACTERS STREQUAL "ASCII")
  # A fraction right after a digit is a mixed number: 6 1/2, not 61/2.
  foreach(fraction IN ITEMS "¼=1/4" "½=1/2" "¾=3/4")
    string(REGEX MATCH "^([^=]*)=(.*)$" pair "${fraction}")
    set(character "${CMAKE_MATCH_1}")
    set(spelling "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "([0-9])${character}" "\\1 ${spelling}" text "${text}")
    string(REPLACE "${character}" "${spelling}" text "${text}")
  endforeach()
  foreach(pair IN ITEMS "×=x" "–=-" "—=--" "−=-" "…=..." "≤=<=" "≥=>=" "‘='" "’='" "“=\""
                        "”=\"" "→=->" "`�`=U+FFFD (the replacement character)")
    string(REGEX MATCH "^([^=]*)=(.*)$" pair "${pair}")
    string(REPLACE "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" text "${text}")
  endforeach()
  if(text MATCHES "[^\n]*${notAscii}[^\n]*")
    message(FATAL_ERROR "${SOURCE}: no ASCII spelling for a character of this line:\n"
                        "${CMAKE_MATCH_0}")
  endif()
elseif(CHARACTERS STREQUAL "BOM" AND text MATCHES "${notAscii}")
  string(ASCII 239 187 191 byteOrderMark)
  set(text "${byteOrderMark}${text}")
endif()

if(LINE_ENDINGS STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")

# Makes a manual page of a Markdown text (one that cmake/text-file.cmake cut for one system, its
# sections "#" headings, its first line a title block such as
# `% TARVIKVALIDATE 1 "DATE" "TarvikValidate VERSION" "User Commands"`), run as `cmake -P`:
#
#   -DGO_MD2MAN=PROGRAM -DSOURCE=FILE.md -DOUTPUT=FILE.1 [-DGROFF=PROGRAM -DPLAIN_TEXT=FILE]
#
# go-md2man writes the troff. What it leaves that troff would misread is put right here: a line of
# text that begins with "." or "'" would be taken for a request, so every such line but go-md2man's
# own requests is started with "\&"; its blank lines, which troff prints as empty lines of their
# own, are dropped (a code block keeps none either); its constant-width font for code, which not
# every output device has, becomes bold.
#
# PLAIN_TEXT is the page as plain text (groff -Tascii, no overstriking, underlining or
# hyphenation), without the page's heading and footing lines, which name a manual section that means nothing outside a
# manual: a document of its own.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${GO_MD2MAN} -in ${SOURCE} OUTPUT_VARIABLE page ERROR_VARIABLE warnings
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "go-md2man failed on ${SOURCE}: ${warnings}")
endif()
# HTML is the one thing go-md2man drops with a warning: a marker that text-file.cmake did not cut.
if(NOT warnings STREQUAL "")
  message(FATAL_ERROR "go-md2man on ${SOURCE}: ${warnings}")
endif()

string(REGEX REPLACE "\n\n+" "\n" page "${page}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" page "\n${page}")
# Twice: two requests in a row share the line end between them.
foreach(pass RANGE 1)
  string(REGEX REPLACE "\n\\\\&(\\.(nh|TH|SH|SS|PP|RS|RE|IP|TP|nf|fi|TS|TE|br|sp))([ \n])"
         "\n\\1\\3" page "${page}")
endforeach()
string(SUBSTRING "${page}" 1 -1 page)
string(REPLACE "\\fB\\fC" "\\fB" page "${page}")
file(WRITE ${OUTPUT} "${page}")

if(DEFINED PLAIN_TEXT)
  execute_process(COMMAND ${GROFF} -rHY=0 -t -man -Tascii -P-cbou ${OUTPUT} OUTPUT_VARIABLE text
                  ERROR_VARIABLE warnings RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${OUTPUT}: ${warnings}")
  endif()
  # The heading is the first line, the footing the last one with text.
  string(FIND "${text}" "\n" headingEnd)
  string(SUBSTRING "${text}" ${headingEnd} -1 text)
  string(REGEX REPLACE "\n+[^\n]+\n*$" "\n" text "${text}")
  string(REGEX REPLACE "^\n+" "" text "${text}")
  file(WRITE ${PLAIN_TEXT} "${text}")
endif()

# What is installed and how it is packaged: the program, its manual page and the user's part of
# the README, and the packages CPack makes of them (the .deb and .tar.gz on Linux; on Windows the
# .zip and the installer, which also carry the licences of what is linked into the program).

include(GNUInstallDirs)
# Who makes the program, as the packages and the Windows program's version resource name them,
# and the copyright line of packaging/copyright.
set(tarvik_vendor "TarvikValidate maintainers")
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright tarvik_copyright REGEX "^Copyright: "
     LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: " "Copyright " tarvik_copyright "${tarvik_copyright}")
# The manual page, and on Debian the changelog, compressed as Debian wants them: at most, and
# without a time stamp in the gzip header, so that the same sources make the same package.
find_program(TARVIK_GZIP gzip REQUIRED)
function(tarvik_compress source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TARVIK_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
# tarvik_text_file(SOURCE OUTPUT [LINE_ENDINGS CRLF] [CHARACTERS ASCII|BOM] [PREFACE TEXT]
#                  [KEEP TAG...] [SECTIONS HEADING...]): SOURCE (files separated by "|") as a
# package carries it: with Windows line endings, in plain ASCII or with a byte-order mark, after
# a paragraph of its own, with the marked passages of the tags named, or only the named sections
# of a Markdown file (cmake/text-file.cmake).
function(tarvik_text_file source output)
  cmake_parse_arguments(PARSE_ARGV 2 text "" "LINE_ENDINGS;CHARACTERS;PREFACE" "KEEP;SECTIONS")
  list(JOIN text_SECTIONS "|" sections)
  list(JOIN text_KEEP "|" keep)
  string(REPLACE "|" ";" sources "${source}")
  get_filename_component(outputDir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outputDir}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output} "-DSECTIONS=${sections}"
            "-DKEEP=${keep}" "-DPREFACE=${text_PREFACE}" -DCHARACTERS=${text_CHARACTERS}
            -DLINE_ENDINGS=${text_LINE_ENDINGS} -P ${PROJECT_SOURCE_DIR}/cmake/text-file.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/text-file.cmake VERBATIM)
endfunction()
# The user's part of the README: how to run the program, what it promises, what it does not;
# the rest (building, testing, the engine's internals) is for the source's developers. Passages
# marked for one system are that system's alone (cmake/text-file.cmake).
set(user_sections "## Usage" "## The protected file" "## How the clear file is written"
                  "## What the program guarantees" "## Security notes")
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-resources.cmake)
  # A flat .zip and an installer of the same files: the program beside its README, its manual as
  # plain text and its copyright, and the licences in LICENSES, each a text file with Windows line
  # endings that every Windows editor reads as it is: plain ASCII, or UTF-8 with a byte-order mark
  # where a licence's text is not ASCII. The README is the user's part for Windows, in ASCII, and
  # says how to check an unsigned build (scripts/sign-windows.sh makes the signed one's).
  find_program(TARVIK_GROFF groff REQUIRED)
  set(manual_ascii ${PROJECT_BINARY_DIR}/TarvikValidate.ascii)
  set(texts ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/TarvikValidate.txt
            ${PROJECT_BINARY_DIR}/COPYRIGHT.txt)
  add_custom_command(OUTPUT ${manual_ascii}
    COMMAND ${TARVIK_GROFF} -t -man -Tascii -P-cbou ${PROJECT_SOURCE_DIR}/doc/TarvikValidate.1
            > ${manual_ascii}
    DEPENDS doc/TarvikValidate.1 VERBATIM)
  set(tarvik_windows_sections "### Install, run and remove on Windows" ${user_sections}
                              "### Where Windows behaves differently")
  tarvik_text_file(${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/README.txt
                   LINE_ENDINGS CRLF CHARACTERS ASCII KEEP windows unsigned
                   SECTIONS ${tarvik_windows_sections})
  # The README of a signed release, which scripts/sign-windows.sh puts in README.txt's place.
  tarvik_text_file(${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/README-signed.txt
                   LINE_ENDINGS CRLF CHARACTERS ASCII KEEP windows signed
                   SECTIONS ${tarvik_windows_sections})
  tarvik_text_file(${manual_ascii} ${PROJECT_BINARY_DIR}/TarvikValidate.txt LINE_ENDINGS CRLF)
  tarvik_text_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/COPYRIGHT.txt
                   LINE_ENDINGS CRLF)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-licences.cmake)
  add_custom_target(tarvik_docs ALL
                    DEPENDS ${texts} ${tarvik_licences} ${PROJECT_BINARY_DIR}/README-signed.txt)
  install(TARGETS TarvikValidate RUNTIME DESTINATION .)
  install(FILES ${texts} DESTINATION .)
  install(FILES ${tarvik_licences} DESTINATION LICENSES)
else()
  set(manual_page ${PROJECT_BINARY_DIR}/TarvikValidate.1.gz)
  set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  set(user_readme ${PROJECT_BINARY_DIR}/README.md)
  tarvik_compress(${PROJECT_SOURCE_DIR}/doc/TarvikValidate.1 ${manual_page})
  tarvik_compress(${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog})
  tarvik_text_file(${PROJECT_SOURCE_DIR}/README.md ${user_readme} KEEP linux
                   SECTIONS ${user_sections})
  tarvik_compress(${user_readme} ${user_readme}.gz)
  add_custom_target(tarvik_docs ALL DEPENDS ${manual_page} ${changelog} ${user_readme}.gz)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvikvalidate)  # the package's name
  install(TARGETS TarvikValidate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${user_readme}.gz packaging/copyright ${changelog} DESTINATION ${doc_dir})
  install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME tarvikvalidate)
set(CPACK_PACKAGE_VENDOR "${tarvik_vendor}")
set(CPACK_PACKAGE_CONTACT "TarvikValidate maintainers <maintainers@users.noreply.c-seed-1a684464.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "validate and decrypt protected files, print cryptograms")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TarvikValidate proves that a protected file holds exactly the content whose
SHA-1 or SHA-512 digest is given, then decrypts it into the clear file beside
it, never replacing anything. It also prints the Base64 cryptogram of a short
text for ASCII or EBCDIC systems.")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # computes the dependencies, libssl3 among them
  if(CMAKE_CROSSCOMPILING)
    # dpkg would name the build machine's architecture, and dpkg-shlibdeps would look for the
    # build machine's libraries. The toolchain file names the target's (cmake/linux-cross.cmake).
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARVIK_DEBIAN_ARCHITECTURE})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TARVIK_TARGET_LIBRARY_DIRS})
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-cross-debian.cmake)
  endif()
endif()
include(CPack)

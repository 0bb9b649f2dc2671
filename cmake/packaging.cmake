# What is installed and how CPack packages it: the program, its manual page and the user's part of
# the README; the .tar.gz on Linux, and the .deb of a cross build; on Windows the .zip and the
# installer, which also carry the licences of what is linked into the program. The .deb of this
# machine's own architecture, and its debug symbols, are debhelper's (debian/rules).

include(GNUInstallDirs)
option(TARVIK_DEBHELPER
       "Leave the copyright file and the changelog to debhelper, which installs them from debian/"
       OFF)
# Folders made by the installation are readable by all, whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Who makes the program, as the packages and the Windows program's version resource name them,
# and the copyright line of debian/copyright.
set(tarvik_vendor "TarvikValidate maintainers")
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/copyright tarvik_copyright REGEX "^Copyright: "
     LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: " "Copyright " tarvik_copyright "${tarvik_copyright}")
# The manual page, with the release's version and date.
set(tarvik_manual ${PROJECT_BINARY_DIR}/TarvikValidate.1)
configure_file(${PROJECT_SOURCE_DIR}/doc/TarvikValidate.1.in ${tarvik_manual} @ONLY)
# The manual page, the user's README and the changelog compressed as Debian wants them: at most,
# and without a time stamp in the gzip header, so that the same sources make the same package.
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
    COMMAND ${TARVIK_GROFF} -t -man -Tascii -P-cbou ${tarvik_manual} > ${manual_ascii}
    DEPENDS ${tarvik_manual} VERBATIM)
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
  tarvik_text_file(${PROJECT_SOURCE_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/COPYRIGHT.txt
                   LINE_ENDINGS CRLF)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-licences.cmake)
  add_custom_target(tarvik_docs ALL
                    DEPENDS ${texts} ${tarvik_licences} ${PROJECT_BINARY_DIR}/README-signed.txt)
  install(TARGETS TarvikValidate RUNTIME DESTINATION .)
  install(FILES ${texts} DESTINATION .)
  install(FILES ${tarvik_licences} DESTINATION LICENSES)
else()
  set(manual_page ${PROJECT_BINARY_DIR}/TarvikValidate.1.gz)
  set(user_readme ${PROJECT_BINARY_DIR}/README.md)
  tarvik_compress(${tarvik_manual} ${manual_page})
  tarvik_text_file(${PROJECT_SOURCE_DIR}/README.md ${user_readme} KEEP linux
                   SECTIONS ${user_sections})
  tarvik_compress(${user_readme} ${user_readme}.gz)
  set(docs ${manual_page} ${user_readme}.gz)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvikvalidate)  # the package's name
  install(TARGETS TarvikValidate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${user_readme}.gz DESTINATION ${doc_dir})
  if(NOT TARVIK_DEBHELPER)
    # As dh_installdocs and dh_installchangelogs install them: the changelog of a package whose
    # version has a revision is the Debian changelog.
    set(changelog ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
    tarvik_compress(${PROJECT_SOURCE_DIR}/debian/changelog ${changelog})
    list(APPEND docs ${changelog})
    install(FILES debian/copyright ${changelog} DESTINATION ${doc_dir})
  endif()
  add_custom_target(tarvik_docs ALL DEPENDS ${docs})
endif()

set(CPACK_PACKAGE_NAME tarvikvalidate)
set(CPACK_PACKAGE_VENDOR "${tarvik_vendor}")
# The maintainer and the description, as debian/control gives them to the .deb that debian/ makes.
file(READ ${PROJECT_SOURCE_DIR}/debian/control control)
if(NOT control MATCHES "\nMaintainer: ([^\n]+)")
  message(FATAL_ERROR "debian/control names no maintainer")
endif()
set(CPACK_PACKAGE_CONTACT "${CMAKE_MATCH_1}")
if(NOT control MATCHES "\nDescription: ([^\n]+)\n((( [^\n]*)(\n|$))+)")
  message(FATAL_ERROR "debian/control has no description")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) " "\\1" description "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n$" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
# CPack's strip (which writes a time into a Windows program's header) takes its time from
# SOURCE_DATE_EPOCH: the release's, whatever the environment says; a .zip holds local times, which
# are UTC here, whatever the time zone. The staged files take the release's time too, and modes
# that no umask has narrowed, before CPack packs them (cmake/cpack-stage.cmake.in).
set(tarvik_cpack_config "set(ENV{SOURCE_DATE_EPOCH} ${TARVIK_RELEASE_TIME})\nset(ENV{TZ} UTC)\n")
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack-stage.cmake.in
               ${PROJECT_BINARY_DIR}/cpack-stage.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack-stage.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake)
elseif(CMAKE_CROSSCOMPILING)
  # The .deb of a cross build, with the files and the version of the one that debian/ makes. dpkg
  # would name the build machine's architecture, and dpkg-shlibdeps would look for the build
  # machine's libraries: the toolchain file names the target's (cmake/linux-cross.cmake), and
  # dpkg-shlibdeps reads the program with the target's objdump and searches the target's
  # multiarch folders only when told the architecture it builds for.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARVIK_PACKAGE_REVISION})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # computes the dependencies, libssl3 among them
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARVIK_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TARVIK_TARGET_LIBRARY_DIRS})
  string(APPEND tarvik_cpack_config "set(ENV{DEB_HOST_ARCH} ${TARVIK_DEBIAN_ARCHITECTURE})\n")
else()
  set(CPACK_GENERATOR TGZ)
  # CPack's .tar.gz would name the one who built it as its files' owner: it is packed again from
  # the staged files, the same way every time (cmake/cpack-tarball.cmake.in).
  configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack-tarball.cmake.in
                 ${PROJECT_BINARY_DIR}/cpack-tarball.cmake @ONLY)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack-tarball.cmake)
endif()
file(WRITE ${PROJECT_BINARY_DIR}/cpack-config.cmake "${tarvik_cpack_config}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-config.cmake)
include(CPack)

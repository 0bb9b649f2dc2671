# What is installed and how CPack packages it: the program, its manual page, the README and the
# release notes; the .tar.gz on Linux, and the .deb of a cross build; on Windows the .zip and the
# installer, which carry the Windows documents, a sample, the terms of use and the licences of
# what is linked into the program. The .deb of this machine's own architecture, and its debug
# symbols, are debhelper's (debian/rules). CONTRIBUTING.md names the source of every text shipped.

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
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/copyright)
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/copyright tarvik_copyright REGEX "^Copyright: "
     LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: " "Copyright " tarvik_copyright "${tarvik_copyright}")
# The manual page, the README and the release notes compressed as Debian wants them: at most, and
# without a time stamp in the gzip header, so that the same sources make the same package.
find_program(TARVIK_GZIP gzip REQUIRED)
function(tarvik_compress source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TARVIK_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
# tarvik_text_file(SOURCE OUTPUT [LINE_ENDINGS CRLF] [CHARACTERS ASCII|BOM] [PREFACE TEXT]
#                  [RAISE_HEADINGS] [KEEP TAG...] [SECTIONS HEADING...]): SOURCE (files
# separated by "|") as a package carries it: with Windows line endings, in plain ASCII or with a
# byte-order mark, after a paragraph of its own, with the marked passages of the tags named, or
# only the named sections of a Markdown file, their headings a level higher
# (cmake/text-file.cmake).
function(tarvik_text_file source output)
  cmake_parse_arguments(PARSE_ARGV 2 text "RAISE_HEADINGS" "LINE_ENDINGS;CHARACTERS;PREFACE"
                        "KEEP;SECTIONS")
  list(JOIN text_SECTIONS "|" sections)
  list(JOIN text_KEEP "|" keep)
  string(REPLACE "|" ";" sources "${source}")
  get_filename_component(outputDir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outputDir}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output} "-DSECTIONS=${sections}"
            "-DKEEP=${keep}" "-DPREFACE=${text_PREFACE}" -DCHARACTERS=${text_CHARACTERS}
            -DLINE_ENDINGS=${text_LINE_ENDINGS} -DRAISE_HEADINGS=${text_RAISE_HEADINGS}
            -P ${PROJECT_SOURCE_DIR}/cmake/text-file.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/text-file.cmake VERBATIM)
endfunction()

# The manual: doc/manual.md, with the README's usage summary, exit statuses and (on Linux) examples
# as its SYNOPSIS, EXIT STATUS and EXAMPLES, cut for one system, in ASCII, made a manual page by
# go-md2man (cmake/man-page.cmake) under a title line with the release's version and date.
find_program(TARVIK_GO_MD2MAN go-md2man REQUIRED)
set(tarvik_manual ${PROJECT_BINARY_DIR}/TarvikValidate.1)
set(tarvik_manual_title ${PROJECT_BINARY_DIR}/manual-title.md)
file(CONFIGURE OUTPUT ${tarvik_manual_title} CONTENT
     "% TARVIKVALIDATE 1 \"${TARVIK_RELEASE_DATE}\" \"TarvikValidate ${PROJECT_VERSION}\" \"User Commands\"\n")
set(tarvik_manual_sections "## NAME" "## Usage=## SYNOPSIS" "## DESCRIPTION"
    "## PROTECTED FILE FORMAT" "## HOW THE CLEAR FILE IS WRITTEN" "## GUARANTEES" "## SECURITY"
    "## NAMES AND PATHS" "## DIAGNOSTICS" "## Exit status=## EXIT STATUS" "## ENVIRONMENT"
    "## FILES")
# tarvik_man_page(MARKDOWN PAGE [PLAIN_TEXT FILE]): MARKDOWN made the manual page PAGE;
# PLAIN_TEXT, the same as plain text.
function(tarvik_man_page markdown page)
  cmake_parse_arguments(PARSE_ARGV 2 man "" "PLAIN_TEXT" "")
  set(outputs ${page})
  set(plain "")
  if(man_PLAIN_TEXT)
    list(APPEND outputs ${man_PLAIN_TEXT})
    set(plain -DGROFF=${TARVIK_GROFF} -DPLAIN_TEXT=${man_PLAIN_TEXT})
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DGO_MD2MAN=${TARVIK_GO_MD2MAN} -DSOURCE=${markdown}
            -DOUTPUT=${page} ${plain} -P ${PROJECT_SOURCE_DIR}/cmake/man-page.cmake
    DEPENDS ${markdown} ${PROJECT_SOURCE_DIR}/cmake/man-page.cmake VERBATIM)
endfunction()
# tarvik_manual(SYSTEM SECTION... [PLAIN_TEXT FILE]): the manual page of SYSTEM (linux or
# windows), with the sections named after the ones all systems have.
function(tarvik_manual system)
  cmake_parse_arguments(PARSE_ARGV 1 manual "" "PLAIN_TEXT" "")
  set(markdown ${PROJECT_BINARY_DIR}/manual-${system}.md)
  tarvik_text_file("${tarvik_manual_title}|${PROJECT_SOURCE_DIR}/doc/manual.md|${PROJECT_SOURCE_DIR}/README.md"
                   ${markdown} CHARACTERS ASCII RAISE_HEADINGS KEEP ${system}
                   SECTIONS ${tarvik_manual_sections} ${manual_UNPARSED_ARGUMENTS})
  if(manual_PLAIN_TEXT)
    tarvik_man_page(${markdown} ${tarvik_manual} PLAIN_TEXT ${manual_PLAIN_TEXT})
  else()
    tarvik_man_page(${markdown} ${tarvik_manual})
  endif()
endfunction()

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-resources.cmake)
  # A flat .zip and an installer of the same files: the program beside its README, its manual as
  # plain text, its release notes and terms of use, a sample to try it on, and the licences in
  # LICENSES, each a text file with Windows line endings that every Windows editor reads as it is:
  # plain ASCII, or UTF-8 with a byte-order mark where a licence's text is not ASCII. The README
  # says how to check an unsigned build (scripts/sign-windows.sh puts the signed one's in its
  # place).
  find_program(TARVIK_GROFF groff REQUIRED)
  set(manual_ascii ${PROJECT_BINARY_DIR}/TarvikValidate.ascii)
  tarvik_manual(windows "## SEE ALSO" PLAIN_TEXT ${manual_ascii})
  tarvik_text_file(${manual_ascii} ${PROJECT_BINARY_DIR}/TarvikValidate.txt LINE_ENDINGS CRLF)
  # The README names the packages by their version.
  set(readme_source ${PROJECT_BINARY_DIR}/README-source.txt)
  configure_file(${PROJECT_SOURCE_DIR}/doc/windows/README.txt ${readme_source} @ONLY)
  tarvik_text_file(${readme_source} ${PROJECT_BINARY_DIR}/README.txt LINE_ENDINGS CRLF
                   CHARACTERS ASCII KEEP unsigned)
  tarvik_text_file(${readme_source} ${PROJECT_BINARY_DIR}/README-signed.txt LINE_ENDINGS CRLF
                   CHARACTERS ASCII KEEP signed)
  # The release notes as plain text, made the way the manual is.
  set(notes_title ${PROJECT_BINARY_DIR}/notes-title.md)
  file(CONFIGURE OUTPUT ${notes_title} CONTENT "% RELEASE-NOTES 7\n")
  tarvik_text_file("${notes_title}|${PROJECT_SOURCE_DIR}/doc/NEWS.md"
                   ${PROJECT_BINARY_DIR}/notes-windows.md CHARACTERS ASCII RAISE_HEADINGS
                   KEEP windows)
  tarvik_man_page(${PROJECT_BINARY_DIR}/notes-windows.md ${PROJECT_BINARY_DIR}/RELEASE-NOTES.7
                  PLAIN_TEXT ${PROJECT_BINARY_DIR}/RELEASE-NOTES.ascii)
  tarvik_text_file(${PROJECT_BINARY_DIR}/RELEASE-NOTES.ascii
                   ${PROJECT_BINARY_DIR}/RELEASE-NOTES.txt LINE_ENDINGS CRLF
                   PREFACE "TarvikValidate for Windows: what changed in each version, newest first.")
  # The terms of use: debian/copyright's owners and licence, in plain words.
  file(READ ${PROJECT_SOURCE_DIR}/debian/copyright copyright)
  if(NOT copyright MATCHES "\nUpstream-Contact: ([^\n]+)\n"
     OR NOT copyright MATCHES "\nLicense: ([^\n]+)\n((( [^\n]*)(\n|$))+)")
    message(FATAL_ERROR "debian/copyright has no contact or no licence text")
  endif()
  string(REGEX MATCH "\nUpstream-Contact: ([^\n]+)" contact "${copyright}")
  set(tarvik_contact "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\nLicense: ([^\n]+)\n((( [^\n]*)(\n|$))+)" licence "${copyright}")
  set(tarvik_licence_name "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "(^|\n) " "\\1    " tarvik_licence_text "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "\n+$" "" tarvik_licence_text "${tarvik_licence_text}")
  configure_file(${PROJECT_SOURCE_DIR}/doc/windows/TERMS.txt.in ${PROJECT_BINARY_DIR}/TERMS-source.txt
                 @ONLY)
  tarvik_text_file(${PROJECT_BINARY_DIR}/TERMS-source.txt ${PROJECT_BINARY_DIR}/TERMS.txt
                   LINE_ENDINGS CRLF CHARACTERS ASCII)
  tarvik_text_file(${PROJECT_SOURCE_DIR}/samples/sha1/hash.txt
                   ${PROJECT_BINARY_DIR}/samples/hash.txt LINE_ENDINGS CRLF)
  set(texts ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/TarvikValidate.txt
            ${PROJECT_BINARY_DIR}/RELEASE-NOTES.txt ${PROJECT_BINARY_DIR}/TERMS.txt)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-licences.cmake)
  add_custom_target(tarvik_docs ALL
                    DEPENDS ${texts} ${tarvik_licences} ${PROJECT_BINARY_DIR}/README-signed.txt
                            ${PROJECT_BINARY_DIR}/samples/hash.txt)
  install(TARGETS TarvikValidate RUNTIME DESTINATION .)
  install(FILES ${texts} DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/samples/sha1/report.rcc ${PROJECT_BINARY_DIR}/samples/hash.txt
          DESTINATION samples)
  install(FILES ${tarvik_licences} DESTINATION LICENSES)
else()
  tarvik_manual(linux "## BUGS" "## Examples=## EXAMPLES" "## SEE ALSO")
  set(manual_page ${PROJECT_BINARY_DIR}/TarvikValidate.1.gz)
  tarvik_compress(${tarvik_manual} ${manual_page})
  # The README and the release notes, less what holds for Windows alone.
  set(user_readme ${PROJECT_BINARY_DIR}/README.md)
  set(user_news ${PROJECT_BINARY_DIR}/NEWS.md)
  tarvik_text_file(${PROJECT_SOURCE_DIR}/README.md ${user_readme} KEEP linux)
  tarvik_text_file(${PROJECT_SOURCE_DIR}/doc/NEWS.md ${user_news} KEEP linux)
  tarvik_compress(${user_readme} ${user_readme}.gz)
  tarvik_compress(${user_news} ${user_news}.gz)
  set(docs ${manual_page} ${user_readme}.gz ${user_news}.gz)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvikvalidate)  # the package's name
  install(TARGETS TarvikValidate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${user_readme}.gz ${user_news}.gz DESTINATION ${doc_dir})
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

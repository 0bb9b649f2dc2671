# The licences of what is linked into the Windows program, as the packages carry them in LICENSES:
# OpenSSL's, from the source package that its library was built from (scripts/windows-deps.sh
# keeps its texts in the folder TARVIK_OPENSSL_NOTICES), and the runtime's that `-static` links
# in, each the copyright file of the Debian package that holds the archives linked. Sets
# tarvik_licences to the files made. Included by cmake/packaging.cmake.

set(TARVIK_OPENSSL_NOTICES "" CACHE PATH
    "OpenSSL's licence and copyright notices, from the source its library was built from")
foreach(notice IN ITEMS LICENSE.txt README-copyright.txt debian-copyright version)
  if(NOT EXISTS "${TARVIK_OPENSSL_NOTICES}/${notice}")
    message(FATAL_ERROR "TARVIK_OPENSSL_NOTICES (\"${TARVIK_OPENSSL_NOTICES}\") has no ${notice}: "
                        "scripts/windows-deps.sh prints the folder")
  endif()
endforeach()
file(STRINGS ${TARVIK_OPENSSL_NOTICES}/version openssl_source_version LIMIT_COUNT 1)

set(licence_dir ${PROJECT_BINARY_DIR}/LICENSES)
set(tarvik_licences ${licence_dir}/OpenSSL-LICENSE.txt ${licence_dir}/OpenSSL-NOTICE.txt)
tarvik_text_file(${TARVIK_OPENSSL_NOTICES}/LICENSE.txt ${licence_dir}/OpenSSL-LICENSE.txt
                 LINE_ENDINGS CRLF CHARACTERS BOM)
set(openssl_notices
    "${TARVIK_OPENSSL_NOTICES}/README-copyright.txt|${TARVIK_OPENSSL_NOTICES}/debian-copyright")
tarvik_text_file(${openssl_notices} ${licence_dir}/OpenSSL-NOTICE.txt LINE_ENDINGS CRLF CHARACTERS BOM
                 PREFACE "TarvikValidate.exe links OpenSSL's libcrypto, built from Debian's \
source package openssl ${openssl_source_version}, under the Apache License 2.0 \
(OpenSSL-LICENSE.txt). OpenSSL's copyright notice from its README.md and Debian's copyright file \
of the source package follow.")

# tarvik_runtime_licence(NAME WHAT ARCHIVE...): LICENSES/NAME.txt, the copyright file of the Debian
# package that holds the archives, which the compiler finds as it links; WHAT says what they are.
# Packages of one source share one copyright file; archives of packages whose files differ are an
# error, since one text would not cover them.
function(tarvik_runtime_licence name what)
  set(packages "")
  foreach(archive IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    cmake_path(NORMAL_PATH path)
    execute_process(COMMAND dpkg-query --search ${path} OUTPUT_VARIABLE owner
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT owner MATCHES "^([^:]+): ")
      message(FATAL_ERROR "No Debian package holds ${path}, the ${archive} that the compiler links")
    endif()
    list(APPEND packages ${CMAKE_MATCH_1})
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(GET packages 0 first)
  set(copyright /usr/share/doc/${first}/copyright)
  set(held "")
  foreach(package IN LISTS packages)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${copyright}
                            /usr/share/doc/${package}/copyright RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "${first} and ${package} have different copyright files")
    endif()
    execute_process(COMMAND dpkg-query --show --showformat=\${Version} ${package}
                    OUTPUT_VARIABLE version COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND held "${package} ${version}")
  endforeach()
  list(LENGTH held count)
  list(JOIN held " and " held)
  list(JOIN ARGN ", " archives)
  set(packageWord "package")
  if(count GREATER 1)
    set(packageWord "packages")
  endif()
  set(output ${licence_dir}/${name}.txt)
  tarvik_text_file(${copyright} ${output} LINE_ENDINGS CRLF CHARACTERS BOM
                   PREFACE "TarvikValidate.exe links ${what} statically: ${archives}, from \
the Debian ${packageWord} ${held}. The copyright file ${copyright} follows.")
  set(tarvik_licences ${tarvik_licences} ${output} PARENT_SCOPE)
endfunction()
tarvik_runtime_licence(GCC-runtime
  "the GNU C++ compiler's runtime libraries (GPL 3 with the GCC Runtime Library Exception)"
  libstdc++.a libgcc.a libgcc_eh.a)
tarvik_runtime_licence(mingw-w64-runtime
  "the mingw-w64 runtime (its C runtime start-up code and library, and winpthreads)"
  crt2.o libmingw32.a libmingwex.a libmsvcrt.a libpthread.a)

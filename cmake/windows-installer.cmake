# The Windows installer and the SHA-256 sums of the packages, made by CPack's package step beside
# the .zip: the .zip's files are staged with the release's time (cmake/cpack-stage.cmake.in), and
# the installer is built from those very files (packaging/windows/make-msi.sh). Included by
# cmake/packaging.cmake once the files to install are known.

find_program(TARVIK_WIXL wixl REQUIRED)
find_program(TARVIK_MSIBUILD msibuild REQUIRED)
find_program(TARVIK_FAKETIME faketime REQUIRED)
find_program(TARVIK_STRIP_NONDETERMINISM strip-nondeterminism REQUIRED)

# Fixed for ever: Windows Installer knows the installed versions of TarvikValidate by it.
set(tarvik_upgrade_code 6B0C3E5A-2D4F-4A8E-9C71-3F5B8D2E7A14)
string(UUID tarvik_product_code NAMESPACE ${tarvik_upgrade_code}
       NAME "product ${PROJECT_VERSION}" TYPE SHA1 UPPER)
foreach(component IN ITEMS program documents samples licences)
  string(UUID tarvik_component_${component} NAMESPACE ${tarvik_upgrade_code}
         NAME "component ${component}" TYPE SHA1 UPPER)
endforeach()
set(tarvik_licence_files "")
foreach(licence IN LISTS tarvik_licences)
  get_filename_component(name ${licence} NAME)
  string(MAKE_C_IDENTIFIER "licence_${name}" id)
  if(tarvik_licence_files STREQUAL "")
    set(keyPath " KeyPath=\"yes\"")
  else()
    set(keyPath "")
  endif()
  string(APPEND tarvik_licence_files
         "              <File Id=\"${id}\" Name=\"${name}\"${keyPath}\n"
         "                    Source=\"LICENSES/${name}\"/>\n")
endforeach()
string(REGEX REPLACE "\n$" "" tarvik_licence_files "${tarvik_licence_files}")
set(tarvik_wxs ${PROJECT_BINARY_DIR}/TarvikValidate.wxs)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/TarvikValidate.wxs.in ${tarvik_wxs} @ONLY)

set(tarvik_msi ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}.msi)
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack-windows-installer.cmake.in
               ${PROJECT_BINARY_DIR}/cpack-windows-installer.cmake @ONLY)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack-windows-installer.cmake)

# TarvikValidate.exe's version resource and application manifest, both made from the project's
# version (packaging/windows/). Included by cmake/packaging.cmake, which names the vendor and the
# copyright line.

enable_language(RC)
set(tarvik_manifest ${PROJECT_BINARY_DIR}/TarvikValidate.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/TarvikValidate.manifest.in
               ${tarvik_manifest} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/TarvikValidate.rc.in
               ${PROJECT_BINARY_DIR}/TarvikValidate.rc @ONLY)
target_sources(TarvikValidate PRIVATE ${PROJECT_BINARY_DIR}/TarvikValidate.rc)
# windres reads the manifest while it compiles the resource script: a changed manifest rebuilds it.
set_source_files_properties(${PROJECT_BINARY_DIR}/TarvikValidate.rc
                            PROPERTIES OBJECT_DEPENDS ${tarvik_manifest})

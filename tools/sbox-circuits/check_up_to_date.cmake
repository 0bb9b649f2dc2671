# Regenerates the S-box circuits into the build folder and fails unless they are the checked-in
# header to the byte.
execute_process(COMMAND "${GENERATOR}" "${GENERATED}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "generate_sbox_circuits failed: ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${GENERATED}" "${CHECKED_IN}"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${CHECKED_IN} is not what the generator writes now (${GENERATED}); "
                      "regenerate it with: generate_sbox_circuits ${CHECKED_IN}")
endif()

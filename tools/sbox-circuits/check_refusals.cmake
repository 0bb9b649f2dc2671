# Runs the generator on bad command lines: each must exit with status 2 and say what is wrong,
# before any search starts.
set(cases
  "--search,1,--kind,lut3,--sbox,9|--sbox takes 1 to 8, not '9'"
  "--search,1,--kind,lut3,--sbox,0|--sbox takes 1 to 8, not '0'"
  "--search,1,--kind,four-input|--kind takes two-input, bit-select or lut3, not 'four-input'"
  "--search,0,--kind,lut3|--search takes a number of seconds above 0"
  "--search,1|--search needs --kind"
  "--search,1,--kind,lut3,--first-seed,-1|--first-seed takes a whole number, not '-1'"
  "--search,1,--kind|'--kind' needs a value"
  "--search,1,--kind,lut3,--seed,3|unknown option '--seed'"
  "|no arguments")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(POP_BACK parts expected)
  string(REPLACE "," ";" arguments "${parts}")
  execute_process(COMMAND "${GENERATOR}" ${arguments} RESULT_VARIABLE status
                  ERROR_VARIABLE errors OUTPUT_VARIABLE output TIMEOUT 10)
  string(FIND "${errors}" "${expected}" found)
  if(NOT status EQUAL 2 OR found EQUAL -1 OR NOT output STREQUAL "")
    message(FATAL_ERROR "generate_sbox_circuits ${arguments}: status ${status}, "
                        "printed '${output}' and '${errors}'; expected status 2 and '${expected}'")
  endif()
endforeach()

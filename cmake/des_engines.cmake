# The triple-DES engine of the tarvik library, and the bitsliced variants compiled into it, chosen
# with the cache list TARVIK_DES_ENGINES: any of the variants below that the target can take, or
# openssl alone for none (decryption then stays with OpenSSL). Each vector variant's file alone is
# compiled for its instruction set; the program picks at run time what the processor can run.

# tarvik_des_variant(NAME BUILDS [OPTION...]): one row for each variant, in the order of the table
# in src/des/variants.h. Its file is src/des/NAME.cpp, compiled with OPTION... for its instruction
# set; its row in that table is compiled in where TARVIK_DES_<NAME> is defined. BUILDS says where
# it can be built: `any` compiler; `gnu`, GCC and Clang, whose vector types it uses; `x86-64`,
# those on x86-64.
set(tarvik_des_variants "")
set(tarvik_des_possible "")
macro(tarvik_des_variant name builds)
  list(APPEND tarvik_des_variants ${name})
  set(tarvik_des_options_${name} ${ARGN})
  if("${builds}" STREQUAL "any" OR
     ("${builds}" STREQUAL "gnu" AND tarvik_des_gnu) OR
     ("${builds}" STREQUAL "x86-64" AND tarvik_des_gnu AND tarvik_des_x86_64))
    list(APPEND tarvik_des_possible ${name})
  endif()
endmacro()
set(tarvik_des_gnu FALSE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(tarvik_des_gnu TRUE)
endif()
set(tarvik_des_x86_64 FALSE)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
  set(tarvik_des_x86_64 TRUE)
endif()
set(tarvik_des_z13 "")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "s390x")
  # The vector facility came with z13; the engine runs the 128-bit variant only where the kernel
  # reports it. -mzvector brings the vector built-ins (vec_sel).
  set(tarvik_des_z13 -march=z13 -mzvector)
endif()

tarvik_des_variant(portable any)
tarvik_des_variant(vector128 gnu ${tarvik_des_z13})
tarvik_des_variant(avx2 x86-64 -mavx2)
tarvik_des_variant(avx2_gfni x86-64 -mavx2 -mgfni)
tarvik_des_variant(avx512 x86-64 -mavx512f)

set(TARVIK_DES_ENGINES "${tarvik_des_possible}" CACHE STRING
    "Bitsliced DES engines to build (${tarvik_des_possible}), or openssl alone for none")

if(TARVIK_DES_ENGINES STREQUAL "")
  message(FATAL_ERROR "TARVIK_DES_ENGINES is empty: name engines, or openssl alone for none")
endif()
list(LENGTH TARVIK_DES_ENGINES tarvik_des_count)
foreach(engine IN LISTS TARVIK_DES_ENGINES)
  if(engine STREQUAL "openssl")
    if(NOT tarvik_des_count EQUAL 1)
      message(FATAL_ERROR "TARVIK_DES_ENGINES: openssl stands alone, not beside other engines")
    endif()
  elseif(NOT engine IN_LIST tarvik_des_possible)
    message(FATAL_ERROR
      "TARVIK_DES_ENGINES: '${engine}' is not one of ${tarvik_des_possible} for this target")
  endif()
endforeach()
message(STATUS "DES engines: ${TARVIK_DES_ENGINES}")

target_sources(tarvik_common PRIVATE src/des/cbc_decryptor.cpp src/des/engine.cpp
                                     src/des/processor.cpp)
foreach(variant IN LISTS tarvik_des_variants)
  if(variant IN_LIST TARVIK_DES_ENGINES)
    target_sources(tarvik_common PRIVATE src/des/${variant}.cpp)
    if(tarvik_des_options_${variant})
      set_source_files_properties(src/des/${variant}.cpp PROPERTIES COMPILE_OPTIONS
                                  "${tarvik_des_options_${variant}}")
    endif()
    # Public: every file that reads the table sees the same rows.
    string(TOUPPER "${variant}" row)
    target_compile_definitions(tarvik_common PUBLIC TARVIK_DES_${row})
  endif()
endforeach()

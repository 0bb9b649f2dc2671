# The bitsliced DES engines compiled into the tarvik library, chosen with the cache list
# TARVIK_DES_ENGINES: any of portable, vector128, avx2 and avx512 that the target can take, or
# openssl alone for none (decryption then stays with OpenSSL). Each vector engine's file alone is
# compiled for its instruction set; the program picks at run time what the processor can run.

set(tarvik_des_possible portable)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # The vector engines use GCC vector types, which Clang has too and MSVC has not.
  list(APPEND tarvik_des_possible vector128)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
    list(APPEND tarvik_des_possible avx2 avx512)
  endif()
endif()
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

target_sources(tarvik PRIVATE src/protected/des/engine.cpp)
if("portable" IN_LIST TARVIK_DES_ENGINES)
  target_sources(tarvik PRIVATE src/protected/des/portable.cpp)
  target_compile_definitions(tarvik PRIVATE TARVIK_DES_PORTABLE)
endif()
if("vector128" IN_LIST TARVIK_DES_ENGINES)
  target_sources(tarvik PRIVATE src/protected/des/vector128.cpp)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "s390x")
    # The vector facility came with z13; the engine runs this file only where the kernel
    # reports it. -mzvector brings the vector built-ins (vec_sel).
    set_source_files_properties(src/protected/des/vector128.cpp PROPERTIES COMPILE_OPTIONS
                                "-march=z13;-mzvector")
  endif()
  target_compile_definitions(tarvik PRIVATE TARVIK_DES_VECTOR128)
endif()
if("avx2" IN_LIST TARVIK_DES_ENGINES)
  target_sources(tarvik PRIVATE src/protected/des/avx2.cpp)
  set_source_files_properties(src/protected/des/avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
  target_compile_definitions(tarvik PRIVATE TARVIK_DES_AVX2)
endif()
if("avx512" IN_LIST TARVIK_DES_ENGINES)
  target_sources(tarvik PRIVATE src/protected/des/avx512.cpp)
  set_source_files_properties(src/protected/des/avx512.cpp PROPERTIES COMPILE_OPTIONS -mavx512f)
  target_compile_definitions(tarvik PRIVATE TARVIK_DES_AVX512)
endif()

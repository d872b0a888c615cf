# talmerin_fuzz_target(NAME RUNS n MAX_LEN n LIBS ...): the libFuzzer target
# NAME from NAME.cpp (clang only). ctest runs it for a short fixed number of
# runs, starting from the inputs kept in NAME_cases/ (seeds, and any input
# that once made it fail); nothing is written back there. A longer run is
# scripts/fuzz.
function(talmerin_fuzz_target name)
  if(NOT TALMERIN_TESTS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(FUZZ "" "RUNS;MAX_LEN" "LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBS} talmerin_warnings)
  file(GLOB cases CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}_cases/*")
  list(JOIN cases "," seeds)
  add_test(NAME ${name} COMMAND ${name} -runs=${FUZZ_RUNS} -seed=1 -max_len=${FUZZ_MAX_LEN} -seed_inputs=${seeds})
endfunction()

# Each source folder is one library. Its sources are found by name, so that a
# new file needs no edit of a build file:
#   foo.cpp               the library itself
#   foo_posix.cpp / foo_win32.cpp   only on that platform
#   foo_fake.cpp          the test doubles, in a library of their own
#   foo_test.cpp          unit tests, one test program per folder
#   foo_posix_test.cpp / foo_win32_test.cpp   tests of one platform only
#   main.cpp              a program's entry point, never in the library
# A folder too large for one room may set TALMERIN_FOLDER_PARTS to the names
# of its subfolders before it declares its library: their files join the
# folder's own, by the same rules.

# Whether a file name (without extension) belongs to the other platform.
function(talmerin_other_platform out_var name)
  set(other FALSE)
  if(name MATCHES "_posix(_test|_fake)?$" AND NOT TALMERIN_PLATFORM STREQUAL "posix")
    set(other TRUE)
  endif()
  if(name MATCHES "_win32(_test|_fake)?$" AND NOT TALMERIN_PLATFORM STREQUAL "win32")
    set(other TRUE)
  endif()
  set(${out_var} ${other} PARENT_SCOPE)
endfunction()

# The folder's files matching `pattern`, its parts' included.
function(talmerin_folder_glob out_var pattern)
  set(patterns "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
  foreach(part IN LISTS TALMERIN_FOLDER_PARTS)
    list(APPEND patterns "${CMAKE_CURRENT_SOURCE_DIR}/${part}/${pattern}")
  endforeach()
  file(GLOB found CONFIGURE_DEPENDS ${patterns})
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

function(talmerin_folder_sources out_var)
  talmerin_folder_glob(all "*.cpp")
  set(kept "")
  foreach(f IN LISTS all)
    get_filename_component(n "${f}" NAME_WE)
    if(n STREQUAL "main" OR n MATCHES "_test$" OR n MATCHES "_fake$" OR n MATCHES "_bench$" OR n MATCHES "_fuzz$")
      continue()
    endif()
    talmerin_other_platform(other "${n}")
    if(NOT other)
      list(APPEND kept "${f}")
    endif()
  endforeach()
  set(${out_var} "${kept}" PARENT_SCOPE)
endfunction()

# The folder's files ending in `suffix`, those of the other platform left out.
function(talmerin_folder_files out_var suffix)
  talmerin_folder_glob(found "*${suffix}.cpp")
  set(kept "")
  foreach(f IN LISTS found)
    get_filename_component(n "${f}" NAME_WE)
    talmerin_other_platform(other "${n}")
    if(NOT other)
      list(APPEND kept "${f}")
    endif()
  endforeach()
  set(${out_var} "${kept}" PARENT_SCOPE)
endfunction()

# talmerin_library(NAME DEPS...): the folder's library from its sources.
function(talmerin_library name)
  talmerin_folder_sources(srcs)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARGN} PRIVATE talmerin_warnings)
  else()  # headers only, so far
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# talmerin_unit_tests(NAME DEPS...): one test program of the folder's *_test.cpp.
function(talmerin_unit_tests name)
  if(NOT TALMERIN_TESTS)
    return()
  endif()
  talmerin_folder_files(tests "_test")
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main talmerin_warnings)
  # On Windows every test of the server shares the one stand-in that runs
  # beside them, so they take turns.
  # Each test carries its program's name as a label (ctest -L end_to_end_test).
  if(WIN32 AND "talmerin_test_support" IN_LIST ARGN)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name} RESOURCE_LOCK
                         server)
  else()
    set(properties LABELS ${name})
    if(TALMERIN_TEST_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${TALMERIN_TEST_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
  # Under wine each process costs a start of its own: a whole run
  # (scripts/test-windows with no test named) takes each program's tests in
  # a few processes, GoogleTest's shards, labelled "shards"; the tests one
  # by one stay, for running some of them.
  if(WIN32)
    if("talmerin_test_support" IN_LIST ARGN)
      set(count 1)
      set(lock RESOURCE_LOCK server)
    else()
      set(count 2)
      set(lock)
    endif()
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${name}.shard-${index} COMMAND ${name})
      set_tests_properties(${name}.shard-${index} PROPERTIES LABELS shards ${lock} ENVIRONMENT
                           "GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}")
    endforeach()
  endif()
endfunction()

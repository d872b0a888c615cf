# Cross-compiling the Windows programs with mingw-w64 on Debian. The posix
# threading variant of the compilers: the win32 one has no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALMERIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALMERIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALMERIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TALMERIN_MINGW_PREFIX}-windres)

# GoogleTest built with this toolchain lies in a folder of its own
# (-DTALMERIN_MINGW_GTEST=<folder>), as no package carries it.
set(CMAKE_FIND_ROOT_PATH /usr/${TALMERIN_MINGW_PREFIX} ${TALMERIN_MINGW_GTEST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program stands alone: without the run-time DLLs beside it a program
# ends at once with no word.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_LINK_SEARCH_END_STATIC ON)

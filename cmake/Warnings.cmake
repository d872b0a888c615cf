# One warning set for every target of the project, g++ and clang++ alike.
add_library(talmerin_warnings INTERFACE)
target_compile_options(talmerin_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(TALMERIN_WERROR)
  target_compile_options(talmerin_warnings INTERFACE -Werror)
endif()

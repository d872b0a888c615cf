# What `cmake --install` adds to the two programs (installed by their own
# folders into TALMERIN_INSTALL_PROGRAM_FOLDER): links to them on PATH and the
# manual pages, or on Windows the text on calling them.

if(WIN32)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/Calling.txt" "${CMAKE_BINARY_DIR}/Calling.txt"
                 NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_BINARY_DIR}/Calling.txt" DESTINATION "${TALMERIN_INSTALL_PROGRAM_FOLDER}")
  return()
endif()

include(GNUInstallDirs)

# Relative links, so that the tree can be moved or installed under another
# root (a package's staging folder, dpkg --root).
file(RELATIVE_PATH link_target "/${CMAKE_INSTALL_BINDIR}" "/${TALMERIN_INSTALL_PROGRAM_FOLDER}")
foreach(program talmerin isqlw)
  install(
    CODE "set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
          message(STATUS \"Installing: \${link} -> ${link_target}/${program}\")
          file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
          file(CREATE_LINK \"${link_target}/${program}\" \"\${link}\" SYMBOLIC)
          list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
endforeach()

# The manual pages name the installed paths.
set(TALMERIN_PROGRAM_PATH "${CMAKE_INSTALL_PREFIX}/${TALMERIN_INSTALL_PROGRAM_FOLDER}")
set(TALMERIN_LINK_PATH "${CMAKE_INSTALL_FULL_BINDIR}")
configure_file("${PROJECT_SOURCE_DIR}/man/talmerin.1.in" "${CMAKE_BINARY_DIR}/man/talmerin.1" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/man/isqlw.1" "${CMAKE_BINARY_DIR}/man/isqlw.1" COPYONLY)
# Compressed, as Debian keeps manual pages; -n leaves out the time, so the
# same page gives the same bytes.
set(man_pages "")
foreach(page talmerin.1 isqlw.1)
  add_custom_command(
    OUTPUT "${CMAKE_BINARY_DIR}/man/${page}.gz"
    COMMAND gzip -9nkf "${CMAKE_BINARY_DIR}/man/${page}"
    DEPENDS "${CMAKE_BINARY_DIR}/man/${page}"
    VERBATIM)
  list(APPEND man_pages "${CMAKE_BINARY_DIR}/man/${page}.gz")
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
# Whatever build made the programs made their pages too, so that
# `cmake --install` finds them.
foreach(program talmerin isqlw)
  add_dependencies(${program} man_pages)
endforeach()
install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

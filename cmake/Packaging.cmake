# Packages of what `cmake --install` puts in place (the stand-in, a test
# server, has no install rule and is in none of them):
#   Linux    a Debian package: cpack -G DEB (scripts/package)
#   Windows  a ZIP of talmerin.exe, isqlw.exe and Calling.txt: cpack -G ZIP

# The values reach CPack's configuration as they are set: the quotes of the
# description would otherwise end its string there.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME talmerin)
set(CPACK_PACKAGE_VENDOR "Talmerin")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup tool that adds or removes a SQL Server database on this machine")
# The extended description as Debian shows it: lines of at most 80
# characters, paragraphs parted by an empty line.
string(
  CONCAT
  CPACK_PACKAGE_DESCRIPTION
  "Installers and administrators run talmerin on the database server machine.\n"
  "To add a database, it drops an existing one of that name after asking,\n"
  "ending its sessions first, creates it with a primary data file and a log\n"
  "file of given sizes, runs an install script into it through its query tool\n"
  "isqlw, and collects the server messages of the script. To remove one, it\n"
  "ends the database's sessions and drops it without asking.\n"
  "\n"
  "It has no console output of its own: it tells the calling installer the\n"
  "outcome through three record files, an output log, a kill log of the\n"
  "sessions it ended and a completion marker. It connects to the local server\n"
  "through the ODBC driver named \"SQL Server\", which the package registers\n"
  "as FreeTDS's driver when no driver of that name exists.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # the two programs at the archive's top
else()
  set(CPACK_GENERATOR DEB)
  # The prefix that the installed paths in the manual pages were made with.
  set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(TALMERIN_MAINTAINER "Talmerin developers <maintainers@users.noreply.c-seed-57722b93.example>")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALMERIN_MAINTAINER}")
  # A Debian revision of its own, so that the package's changelog is
  # changelog.Debian.gz.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(TALMERIN_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
  set(CPACK_DEBIAN_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The driver manager and the driver that the tool connects through; the
  # libraries the programs link are found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, tdsodbc")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # FreeTDS's driver, where the Debian package of this architecture puts it.
  if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    message(STATUS "No multiarch folder known: the Debian package's driver registration cannot be made")
  endif()
  set(TALMERIN_DRIVER_LIBRARY "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/odbc/libtdsodbc.so")
  set(TALMERIN_PROGRAM_PATH "${CMAKE_INSTALL_PREFIX}/${TALMERIN_INSTALL_PROGRAM_FOLDER}")
  set(maintainer_scripts "")
  foreach(script postinst prerm postrm)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in" "${CMAKE_BINARY_DIR}/debian/${script}"
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                   WORLD_EXECUTE)
    list(APPEND maintainer_scripts "${CMAKE_BINARY_DIR}/debian/${script}")
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${maintainer_scripts}")

  # What Debian asks of every package beside its programs: the copyright, the
  # changelog (compressed, without a time stamp), and the reasons for the
  # checks that the programs fail by design.
  set(doc_folder "${CMAKE_INSTALL_DATAROOTDIR}/doc/talmerin")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/changelog" "${CMAKE_BINARY_DIR}/debian/changelog.Debian"
                 @ONLY)
  add_custom_command(
    OUTPUT "${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz"
    COMMAND gzip -9nkf "${CMAKE_BINARY_DIR}/debian/changelog.Debian"
    DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog.Debian"
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz")
  foreach(program talmerin isqlw)
    add_dependencies(${program} debian_changelog)
  endforeach()
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright"
                "${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz" DESTINATION "${doc_folder}")
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME talmerin)

  # Stripped as Debian strips: besides the symbols, the compilers' notes.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
                  foreach(program talmerin isqlw)
                    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TALMERIN_INSTALL_PROGRAM_FOLDER}/\${program}\"
                                    COMMAND_ERROR_IS_FATAL ANY)
                  endforeach()
                endif()")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()

include(CPack)

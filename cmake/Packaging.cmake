# Packages of what `cmake --install` puts in place (the stand-in, a test
# server, has no install rule and is in none of them):
#   Linux    a Debian package: cpack -G DEB (scripts/package)
#   Windows  a ZIP of talmerin.exe, isqlw.exe and Calling.txt: cpack -G ZIP

set(CPACK_PACKAGE_NAME talmerin)
set(CPACK_PACKAGE_VENDOR "Talmerin")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup tool that adds or removes a SQL Server database on this machine")
set(CPACK_PACKAGE_DESCRIPTION
    "talmerin creates a database on the local SQL Server with a primary data file and a log file of given sizes, runs an install script into it with its query tool isqlw, and reports the server messages; or it ends the sessions of a database and drops it. It tells the installer that runs it the outcome through three record files.")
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
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Talmerin developers <talmerin@localhost>")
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
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()

include(CPack)

# What `cmake --install` puts beside the programs, and the Debian package
# CPack makes of the same tree (`make deb`).
# The man page carries the version of project().
set(KLAMPAKT_MAN_PAGE ${CMAKE_BINARY_DIR}/share/man/man1/klampakt.1)
configure_file(${PROJECT_SOURCE_DIR}/doc/klampakt.1.in ${KLAMPAKT_MAN_PAGE} @ONLY)
install(FILES ${KLAMPAKT_MAN_PAGE} DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/klampakt)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klampakt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rezips ZIP archives at maximum compression on an 80 x 25 text screen")
set(CPACK_PACKAGE_DESCRIPTION
  "For a folder of ZIP archives, or one archive, it extracts every archive into a work directory, puts the files back at the strongest Deflate it has, measures the bytes saved and writes a results log and a savings report. An archive never grows and never loses an entry.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KLAMPAKT developers <klampakt@localhost>")
# Dependencies from the packages that ship the shared libraries linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

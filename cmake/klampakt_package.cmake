# What `cmake --install` puts beside the programs, and the Debian package
# CPack makes of the same tree (`make deb`), laid out as lintian expects: the
# man pages and the changelog compressed with gzip -9n, the licence as a
# machine-readable copyright file.

# Whoever publishes a package puts their own address here. The default is
# in .invalid, the domain reserved for names that never resolve: the project
# has no mailbox, and says so.
set(KLAMPAKT_MAINTAINER "KLAMPAKT developers <klampakt@klampakt.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(KLAMPAKT_DOC_DIR ${CMAKE_BINARY_DIR}/share/doc/klampakt)
set(KLAMPAKT_MAN_DIR ${CMAKE_BINARY_DIR}/share/man/man1)

# The man pages carry the version of project().
set(klampakt_gzipped)
foreach(page klampakt klampakt-parallel)
  configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.1.in ${KLAMPAKT_MAN_DIR}/${page}.1 @ONLY)
  list(APPEND klampakt_gzipped ${KLAMPAKT_MAN_DIR}/${page}.1)
endforeach()

# The changelog's latest entry is the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/debian/changelog klampakt_changelog_top LIMIT_COUNT 1)
if(NOT klampakt_changelog_top MATCHES "^klampakt \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "doc/debian/changelog does not begin with version ${PROJECT_VERSION}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/doc/debian/changelog ${KLAMPAKT_DOC_DIR}/changelog COPYONLY)
list(APPEND klampakt_gzipped ${KLAMPAKT_DOC_DIR}/changelog)

set(klampakt_gz_files)
foreach(file ${klampakt_gzipped})
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nc ${file} > ${file}.gz
    DEPENDS ${file} VERBATIM)
  list(APPEND klampakt_gz_files ${file}.gz)
endforeach()
add_custom_target(klampakt_docs ALL DEPENDS ${klampakt_gz_files})

# The copyright file: LICENSE in the machine-readable form.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE klampakt_license)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" klampakt_license_body "${klampakt_license}")
string(REGEX REPLACE "\n+$" "" klampakt_license_body "${klampakt_license_body}")
string(REPLACE "\n\n" "\n.\n" klampakt_license_body "${klampakt_license_body}")
string(REPLACE "\n" "\n " klampakt_license_body "${klampakt_license_body}")
file(WRITE ${KLAMPAKT_DOC_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: klampakt\n"
  "Upstream-Contact: ${KLAMPAKT_MAINTAINER}\n\n"
  "Files: *\n"
  "Copyright: 2026 The KLAMPAKT developers\n"
  "License: Expat\n\n"
  "License: Expat\n"
  " ${klampakt_license_body}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

install(FILES ${KLAMPAKT_MAN_DIR}/klampakt.1.gz ${KLAMPAKT_MAN_DIR}/klampakt-parallel.1.gz
        DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/parallel.md
              ${KLAMPAKT_DOC_DIR}/copyright
              ${KLAMPAKT_DOC_DIR}/changelog.gz
        DESTINATION share/doc/klampakt)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klampakt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rezips ZIP archives at maximum compression on an 80 x 25 text screen")
# CPack puts the summary in front of these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "For a folder of ZIP archives, or one archive, it extracts every archive
into a work directory, puts the files back at the strongest Deflate it has,
measures the bytes saved and writes a results log and a savings report.
An archive never grows and never loses an entry.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KLAMPAKT_MAINTAINER}")
# Dependencies from the packages that ship the shared libraries linked, and
# what the batch script runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "parallel")
set(CPACK_STRIP_FILES ON)
include(CPack)

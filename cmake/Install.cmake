# What `cmake --install` puts where, the manual page build, and the Debian package.
#
# Layout under the prefix (GNUInstallDirs, so CMAKE_INSTALL_PREFIX and DESTDIR apply):
#   bin/feedsmith
#   share/man/man1/feedsmith.1.gz                      (when scdoc is found)
#   share/bash-completion/completions/feedsmith
#   share/zsh/site-functions/_feedsmith                (Debian under /usr: share/zsh/vendor-completions)
#   share/fish/vendor_completions.d/feedsmith.fish
#   share/doc/feedsmith/LICENSE                        (Debian under /usr: share/doc/feedsmith/copyright)
# `cpack -G DEB` in a release build folder packs the same files under /usr.

include(GNUInstallDirs)

install(TARGETS feedsmith RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page. Its source names the build-time settings (log subsystem,
# placeholder addresses, FAQ address) as @VARIABLES@, so the page always matches
# the binary it is installed with (the tests read the filled-in copy too).
set(FEEDSMITH_MANUAL_CONFIGURED ${PROJECT_BINARY_DIR}/docs/feedsmith.1.scd)
set(FEEDSMITH_MANUAL ${PROJECT_BINARY_DIR}/docs/feedsmith.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/feedsmith.1.scd ${FEEDSMITH_MANUAL_CONFIGURED} @ONLY)
find_program(SCDOC_EXECUTABLE scdoc)
find_program(GZIP_EXECUTABLE gzip)
if(SCDOC_EXECUTABLE)
  add_custom_command(
    OUTPUT ${FEEDSMITH_MANUAL}
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${SCDOC_EXECUTABLE} ${FEEDSMITH_MANUAL_CONFIGURED} ${FEEDSMITH_MANUAL}
    DEPENDS ${FEEDSMITH_MANUAL_CONFIGURED}
    COMMENT "Building the manual page feedsmith.1"
    VERBATIM)
  set(FEEDSMITH_MANUAL_INSTALLED ${FEEDSMITH_MANUAL})
  if(GZIP_EXECUTABLE)
    # Debian installs manual pages compressed; -n keeps the archive free of the
    # build time, so the package is reproducible.
    add_custom_command(
      OUTPUT ${FEEDSMITH_MANUAL}.gz
      COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${GZIP_EXECUTABLE} ${FEEDSMITH_MANUAL} ${FEEDSMITH_MANUAL}.gz
      DEPENDS ${FEEDSMITH_MANUAL}
      VERBATIM)
    set(FEEDSMITH_MANUAL_INSTALLED ${FEEDSMITH_MANUAL}.gz)
  endif()
  add_custom_target(manual ALL DEPENDS ${FEEDSMITH_MANUAL_INSTALLED})
  install(FILES ${FEEDSMITH_MANUAL_INSTALLED} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the manual page feedsmith.1 is not built or installed")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/completions/feedsmith.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME feedsmith)
# zsh searches share/zsh/site-functions under /usr/local everywhere and under /usr
# on most systems, but Debian's zsh reads /usr/share/zsh/vendor-completions
# instead. An install into /usr on Debian (which is what the .deb is) therefore
# goes there. The prefix is only known at install time, hence the script.
set(FEEDSMITH_ZSH_COMPLETION ${PROJECT_SOURCE_DIR}/completions/_feedsmith)
install(CODE "set(FEEDSMITH_ZSH_COMPLETION \"${FEEDSMITH_ZSH_COMPLETION}\")
              set(FEEDSMITH_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  set(zsh_dir "${FEEDSMITH_DATADIR}/zsh/site-functions")
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND EXISTS "/etc/debian_version")
    set(zsh_dir "${FEEDSMITH_DATADIR}/zsh/vendor-completions")
  endif()
  file(INSTALL "${FEEDSMITH_ZSH_COMPLETION}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${zsh_dir}")
]])
install(FILES ${PROJECT_SOURCE_DIR}/completions/feedsmith.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The licence, as share/doc/feedsmith/LICENSE; a Debian install into /usr (the
# .deb) names it copyright, the file Debian's policy asks every package for.
install(CODE "set(FEEDSMITH_LICENSE \"${PROJECT_SOURCE_DIR}/LICENSE\")
              set(FEEDSMITH_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")")
install(CODE [[
  set(licence_name LICENSE)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND EXISTS "/etc/debian_version")
    set(licence_name copyright)
  endif()
  file(INSTALL "${FEEDSMITH_LICENSE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${FEEDSMITH_DOCDIR}"
       RENAME ${licence_name})
]])

# The Debian package.
set(CPACK_PACKAGE_NAME feedsmith)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(FEEDSMITH_PACKAGE_MAINTAINER "feedsmith maintainers <feedsmith@korvane.io>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${FEEDSMITH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FEEDSMITH_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Generate and update Korvane sources from .ipa files")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION
"feedsmith creates and edits Korvane sources, the JSON catalogues that an
app-distribution client downloads. It reads an iOS app package (.ipa) for the
app's name, bundle identifier, version, minimum OS version, entitlements,
privacy usage descriptions, developer name, accent colour, size and SHA-256
digest, and writes them into a new source or merges them into an existing one,
keeping everything else in that file as it was.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake)
include(CPack)

# Read by cpack before it builds each package. Without dpkg-shlibdeps, CPack
# would quietly make a .deb that declares no dependencies: it installs on a
# clean system and then fails to start. Refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(FEEDSMITH_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT FEEDSMITH_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found (Debian package dpkg-dev); "
                        "the package's library dependencies cannot be computed")
  endif()
endif()

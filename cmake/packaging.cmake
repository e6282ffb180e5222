# Debian packages of the install components (cmake/install.cmake), built by
# `cmake --build build --target package` or `cd build && cpack`:
#   strelvane       the client and strelvane-tool
#   zentrik-server  the match server as a systemd service
# Dependencies on Debian's libraries come from dpkg-shlibdeps.
# Reproducible: CPack stamps every archive member with SOURCE_DATE_EPOCH, and
# when cpack runs without it the project config file below sets it to the
# configured time (cmake/install.cmake), so two packagings of the same build
# give byte-identical files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME strelvane)
set(CPACK_PACKAGE_VENDOR "STRELVANE developers")
set(CPACK_PACKAGE_CONTACT "STRELVANE developers <dev@strelvane.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# DESTDIR staging (with CPACK_INSTALL_PREFIX as the prefix): the options
# file's absolute /etc destination then lands in the package's tree, never in
# the building machine's /etc.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL strelvane zentrik-server)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_STRELVANE_PACKAGE_NAME strelvane)
set(CPACK_DEBIAN_STRELVANE_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_STRELVANE_DESCRIPTION "console client for live one-against-one PC benchmark matches
strelvane pairs this machine with an opponent on a match server and runs the
same eight deterministic benchmark events on both (a prime sieve on one core
and on all cores, memory latency, SHA-256 hashing, DEFLATE compression, a
simulated web server, memory bandwidth and parallel random reads), showing
the race live in the terminal.

strelvane-tool re-computes chunk values and hash chains of any run and
measures the machine alone.")

set(CPACK_DEBIAN_ZENTRIK-SERVER_PACKAGE_NAME zentrik-server)
set(CPACK_DEBIAN_ZENTRIK-SERVER_PACKAGE_SECTION net)
# The maintainer script creates the service's user with systemd-sysusers.
set(CPACK_DEBIAN_ZENTRIK-SERVER_PACKAGE_DEPENDS "systemd | systemd-standalone-sysusers | systemd-sysusers")
set(CPACK_DEBIAN_ZENTRIK-SERVER_DESCRIPTION "match server for STRELVANE benchmark matches
zentrik-server pairs STRELVANE clients for ranked, casual and live
benchmark matches, relays their progress, re-computes a sample of every
result, scores the events, keeps the matches and ranks in an SQLite
database and serves the public site API and watch page on the same port.

The package runs it as the systemd service zentrik-server under its own
system user, with its options in /etc/zentrik-server/options and its
database in /var/lib/zentrik-server.")
set(CPACK_DEBIAN_ZENTRIK-SERVER_PACKAGE_CONTROL_EXTRA
    ${STRELVANE_PACKAGING_DIR}/zentrik-server/conffiles
    ${STRELVANE_PACKAGING_DIR}/zentrik-server/postinst
    ${STRELVANE_PACKAGING_DIR}/zentrik-server/prerm
    ${STRELVANE_PACKAGING_DIR}/zentrik-server/postrm)

file(CONFIGURE OUTPUT ${STRELVANE_PACKAGING_OUT}/cpack_project_config.cmake CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @STRELVANE_SOURCE_EPOCH@)
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${STRELVANE_PACKAGING_OUT}/cpack_project_config.cmake)

include(CPack)

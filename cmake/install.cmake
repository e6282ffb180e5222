# What `cmake --install` puts where, in Debian's layout under the prefix:
# the programs in bin/, the server's shipped ghosts in
# share/zentrik-server/ghosts (found from the program's own folder, see
# server::GhostFolderFor), man pages, bash completions, the documentation
# files a Debian package carries, and the server's systemd unit and sysusers.d
# entry. Two components, one per Debian package (cmake/packaging.cmake):
# "strelvane" (the client and strelvane-tool) and "zentrik-server".
# Test, benchmark and release helpers are not installed.
include(GNUInstallDirs)

set(STRELVANE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(STRELVANE_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${STRELVANE_PACKAGING_OUT})

find_program(GZIP_PROGRAM gzip REQUIRED)
# gzip -n leaves out the file's name and time, so the same text always gives
# the same bytes.
set(strelvane_gzipped "")
function(strelvane_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "${GZIP_PROGRAM} -9nc \"$1\" > \"$2\"" gzip ${source} ${output}
    DEPENDS ${source} COMMENT "Compressing ${output}" VERBATIM)
  set(strelvane_gzipped ${strelvane_gzipped} ${output} PARENT_SCOPE)
endfunction()

# The time stamped into the Debian changelog and the packages' files:
# SOURCE_DATE_EPOCH when set, else the time of the commit being built, so
# that two builds of one commit write the same bytes.
set(STRELVANE_SOURCE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(STRELVANE_SOURCE_EPOCH STREQUAL "")
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE STRELVANE_SOURCE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE strelvane_git_status)
  if(NOT strelvane_git_status EQUAL 0 OR STRELVANE_SOURCE_EPOCH STREQUAL "")
    set(STRELVANE_SOURCE_EPOCH 0)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${STRELVANE_SOURCE_EPOCH})
  string(TIMESTAMP STRELVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP STRELVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(STRELVANE_DEBIAN_VERSION ${PROJECT_VERSION}-1)

foreach(package strelvane zentrik-server)
  set(STRELVANE_CHANGELOG_PACKAGE ${package})
  configure_file(${STRELVANE_PACKAGING_DIR}/changelog.Debian.in
                 ${STRELVANE_PACKAGING_OUT}/${package}/changelog.Debian @ONLY)
  strelvane_gzip(${STRELVANE_PACKAGING_OUT}/${package}/changelog.Debian
                 ${STRELVANE_PACKAGING_OUT}/${package}/changelog.Debian.gz)
  install(FILES ${STRELVANE_PACKAGING_DIR}/copyright ${STRELVANE_PACKAGING_OUT}/${package}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package})
endforeach()

set(strelvane_man_pages strelvane.1 strelvane-tool.1 zentrik-server.1)
foreach(page ${strelvane_man_pages})
  strelvane_gzip(${STRELVANE_PACKAGING_DIR}/man/${page} ${STRELVANE_PACKAGING_OUT}/man/${page}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${strelvane_gzipped})

# The client and strelvane-tool.
install(TARGETS strelvane strelvane-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT strelvane)
install(FILES ${STRELVANE_PACKAGING_OUT}/man/strelvane.1.gz ${STRELVANE_PACKAGING_OUT}/man/strelvane-tool.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT strelvane)
install(FILES ${STRELVANE_PACKAGING_DIR}/completion/strelvane ${STRELVANE_PACKAGING_DIR}/completion/strelvane-tool
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT strelvane)
# The package's mark: a client that finds it under its prefix leaves its own
# update to the package manager. Only the package carries it (EXCLUDE_FROM_ALL):
# a copy installed by hand updates itself.
install(FILES ${STRELVANE_PACKAGING_DIR}/strelvane/managed-by-package
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/strelvane COMPONENT strelvane EXCLUDE_FROM_ALL)

# The server. Its unit and sysusers.d entry go under the prefix's lib/, which
# systemd reads for /usr and /usr/local alike; the options file belongs in
# /etc, outside any prefix, so only the package carries it (EXCLUDE_FROM_ALL:
# a plain `cmake --install` never writes to /etc).
install(TARGETS zentrik-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zentrik-server)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/server/ghosts/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zentrik-server/ghosts COMPONENT zentrik-server
        FILES_MATCHING PATTERN "*.json")
install(FILES ${STRELVANE_PACKAGING_OUT}/man/zentrik-server.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zentrik-server)
install(FILES ${STRELVANE_PACKAGING_DIR}/completion/zentrik-server
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT zentrik-server)
install(FILES ${STRELVANE_PACKAGING_DIR}/zentrik-server/zentrik-server.service
        DESTINATION lib/systemd/system COMPONENT zentrik-server)
install(FILES ${STRELVANE_PACKAGING_DIR}/zentrik-server/sysusers.conf
        DESTINATION lib/sysusers.d RENAME zentrik-server.conf COMPONENT zentrik-server)
install(FILES ${STRELVANE_PACKAGING_DIR}/zentrik-server/options
        DESTINATION /etc/zentrik-server COMPONENT zentrik-server EXCLUDE_FROM_ALL)

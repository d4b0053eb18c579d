# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts where, in three components: runtime (the
# versioned library), dev (everything a program needs to build against
# it) and tools (the grelm-entry command, its page and its bash
# completion). The example programs form a fourth, left out of the
# packages.
include(CMakePackageConfigHelpers)

set(GRELM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/grelm_entry)

install(TARGETS grelm_entry EXPORT grelm_entryTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT grelm_entryTargets NAMESPACE grelm_entry::
  DESTINATION ${GRELM_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/grelm_entryConfig.cmake.in
  ${PROJECT_BINARY_DIR}/grelm_entryConfig.cmake INSTALL_DESTINATION ${GRELM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/grelm_entryConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/grelm_entryConfig.cmake
              ${PROJECT_BINARY_DIR}/grelm_entryConfigVersion.cmake
  DESTINATION ${GRELM_CMAKE_DIR} COMPONENT dev)

set(GRELM_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH GRELM_PC_TO_PREFIX /root/${GRELM_PC_DIR} /root)
string(REGEX REPLACE "/$" "" GRELM_PC_TO_PREFIX "${GRELM_PC_TO_PREFIX}")
configure_file(cmake/grelm_entry.pc.in ${PROJECT_BINARY_DIR}/grelm_entry.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/grelm_entry.pc DESTINATION ${GRELM_PC_DIR} COMPONENT dev)

install(TARGETS grelm-entry RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# Its bash completion, with the group file's path that the library was
# built with. It goes where bash-completion's pkg-config file says, when
# that is under the prefix (as /usr/share/bash-completion/completions is
# under /usr), else to bash-completion's own default under the prefix,
# which it searches through XDG_DATA_DIRS; a relative destination follows
# "cmake --install --prefix".
configure_file(tools/completion/grelm-entry.in ${PROJECT_BINARY_DIR}/completion/grelm-entry @ONLY)
if(NOT DEFINED GRELM_BASH_COMPLETION_DIR)
  set(GRELM_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  pkg_get_variable(GRELM_PC_COMPLETIONS bash-completion completionsdir)
  if(GRELM_PC_COMPLETIONS)
    cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${GRELM_PC_COMPLETIONS}" NORMALIZE GRELM_UNDER_PREFIX)
    if(GRELM_UNDER_PREFIX)
      file(RELATIVE_PATH GRELM_BASH_COMPLETION_DIR ${CMAKE_INSTALL_PREFIX} ${GRELM_PC_COMPLETIONS})
    endif()
  endif()
endif()
install(FILES ${PROJECT_BINARY_DIR}/completion/grelm-entry
  DESTINATION ${GRELM_BASH_COMPLETION_DIR} COMPONENT tools)

# Manual pages ship compressed, as Debian's tools expect. A page's .TH
# line takes the version from project(VERSION), and its text the group
# file's path that the build was given: such a page is NAME.in, made into
# build/man/NAME here; the pages that only link to another (.so) are
# copied as they are. The path's hyphens are escaped, so that roff prints
# them as the minus sign that a shell takes, not a typographic hyphen.
string(REPLACE "-" "\\-" GRELM_MAN_GROUP_FILE_PATH "${GRELM_GROUP_FILE_PATH}")
# Section 5 holds the pages of the nginx and the Apache modules, each
# installed only with its module.
file(GLOB GRELM_MAN_PAGES ${PROJECT_SOURCE_DIR}/man/*.[135] ${PROJECT_SOURCE_DIR}/man/*.[135].in)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
foreach(page ${GRELM_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  string(REGEX REPLACE ".*\\.([135])$" "\\1" section ${name})
  set(component dev)
  if(section STREQUAL "1")
    set(component tools)
  elseif(section STREQUAL "5" AND name MATCHES "^mod_")
    if(NOT TARGET apache_module)
      continue()
    endif()
    set(component apache)
  elseif(section STREQUAL "5")
    if(NOT TARGET nginx_module)
      continue()
    endif()
    set(component nginx)
  endif()
  configure_file(${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/man/${name}
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/${name}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${name}.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()

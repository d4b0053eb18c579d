# Debian packages, one per install component: `cpack -G DEB` in a build
# configured with -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME libgrelm-entry)
set(CPACK_PACKAGE_VENDOR "libgrelm_entry developers")
set(CPACK_PACKAGE_CONTACT "libgrelm_entry developers <maintainers@grelm-entry.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read colon-separated entry and group records")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# The architecture of what is built, not of the machine building it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libgrelm-entry0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Our own shlibs and an ldconfig trigger, rather than CPack's maintainer
# scripts that call ldconfig directly.
configure_file(${PROJECT_SOURCE_DIR}/packaging/shlibs.in ${PROJECT_BINARY_DIR}/packaging/shlibs @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/packaging/shlibs ${PROJECT_SOURCE_DIR}/packaging/symbols
  ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "A small C library that reads entry lines (name:value[:extra]) and group\n\
lines (group:member,member) from a stdio stream, and lists the groups of\n\
the web server's group file that name a user.\n\
.\n\
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libgrelm-entry-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libgrelm-entry0 (= ${PROJECT_VERSION}-1), libglib2.0-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "A small C library that reads entry lines (name:value[:extra]) and group\n\
lines (group:member,member) from a stdio stream, and lists the groups of\n\
the web server's group file that name a user.\n\
.\n\
This package holds the header, the pkg-config and CMake files and the\n\
manual pages.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME grelm-entry-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION admin)
# The program links the library built beside it, which no installed
# package provides yet: dpkg-shlibdeps finds it here, and the dependency on
# it is the one its shlibs file would give.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libgrelm-entry0 (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "The grelm-entry command shows the web server's group file as the\n\
libgrelm_entry library reads it: which groups a user gets, and which\n\
lines of the file do something other than they seem to.\n\
.\n\
This package holds the grelm-entry program and its manual page.")

include(CPack)

# Debian packages from CPack (make package: the package preset, a /usr
# install with LLC_DEB_PACKAGE on). One package per install component:
#   libllc1      lib    the shared library, with a shlibs file
#   libllc-dev   dev    headers, static library, CMake package, llc.pc
#   llc-tools    tools  llc-trace, llc-profile, llc-jpeg, completions
# Dependencies on system libraries come from dpkg-shlibdeps.

set(LLC_RELEASE_DATE "Fri, 25 Dec 2026 12:00:00 +0000" CACHE STRING
  "Date of this version's entry in the packages' changelog (RFC 2822)")
set(LLC_DEB_MAINTAINER "libllc developers <libllc@example.org>" CACHE STRING
  "Maintainer field of the Debian packages")

set(LLC_DEB_NAME_lib libllc1)
set(LLC_DEB_NAME_dev libllc-dev)
set(LLC_DEB_NAME_tools llc-tools)

if(LLC_DEB_PACKAGE)
  # Every package carries the copyright file and the changelog in its doc
  # directory, as Debian policy asks.
  configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
  foreach(component lib dev tools)
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/${LLC_DEB_NAME_${component}})
    install(FILES cmake/debian/copyright DESTINATION ${doc} COMPONENT ${component})
    install(CODE "
      set(llc_files \"${CMAKE_BINARY_DIR}/debian/changelog\")
      set(llc_gzip ON)
      set(llc_destination \"${doc}\")
      set(llc_work \"${CMAKE_BINARY_DIR}/gzipped/${component}\")
      include(\"${LLC_TOP}/cmake/install_gzipped.cmake\")"
      COMPONENT ${component})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME libllc)
set(CPACK_PACKAGE_VENDOR "libllc developers")
set(CPACK_PACKAGE_CONTACT "${LLC_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${LLC_TOP}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL lib dev tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LLC_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# dpkg-shlibdeps finds libllc.so.1, which llc-tools links, in the staging
# tree of libllc1; the dependency on it is written below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/${CMAKE_SYSTEM_NAME}/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}/lib${CMAKE_INSTALL_FULL_LIBDIR})

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${LLC_DEB_NAME_lib})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # only libllc1 has a shared library
# The ldconfig trigger updates the loader cache (CPack also writes a
# postinst and postrm that call ldconfig).
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${LLC_TOP}/cmake/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIB_DESCRIPTION "common base library of the biometric kit
libllc gives the libraries of the biometric kit per-thread status records,
a binary trace log shared by threads and processes, settings files (plain or
AES-sealed), BioAPI-style records, a baseline JPEG decoder, bitmaps and image
filters, AES and an image scrambler, and thin wrappers over the operating
system, behind a C99 interface.

This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${LLC_DEB_NAME_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${LLC_DEB_NAME_lib} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "common base library of the biometric kit - development files
libllc gives the libraries of the biometric kit status records, a trace log,
settings files, BioAPI-style records, a JPEG decoder, image filters, AES and
wrappers over the operating system, behind a C99 interface.

This package holds the headers, the static library, the CMake package
(find_package(llc)) and the pkg-config file (llc.pc).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${LLC_DEB_NAME_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${LLC_DEB_NAME_lib} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "tools for the trace, settings and image files of libllc
llc-trace reads the binary trace files that libllc writes: it shows,
filters, checks and summarises them, puts the records of many files and
their generations into time order once each, follows a log across
rotations, exports the records as Chrome trace-event JSON (Perfetto,
chrome://tracing) or JSON Lines, and draws them as an SVG timeline.
llc-profile seals (format 1 or 2), reseals, opens, queries, dumps and checks
the library's settings files, plain or encrypted, and makes deployment key
files. llc-jpeg decodes JPEG files (baseline, extended or progressive,
Huffman or arithmetic coded) into grey BMP files or compensation images with
the library's decoder, and describes their frames.")

include(CPack)

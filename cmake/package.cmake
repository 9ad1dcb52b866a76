# What is installed besides the programs, and the packages that
# `cmake --build build --target package` (CPack) makes of it, in build/:
#   disktwin_VERSION_ARCH.deb      the programs, their manual pages, the README, copyright and
#                                  changelog, DISKTWIN.COM in /usr/share/disktwin/dos
#   disktwin-VERSION-dos.zip       DISKTWIN.COM and DISKTWIN.TXT (the README's "On DOS")
#   disktwin-VERSION-windows.zip   disktwin.exe, mksample.exe and README.TXT (its "On Windows"),
#                                  when the Windows build is configured
# The plain install (cmake --install) is the default component (mksample, DISKTWIN.COM) with
# "program" (disktwin), "man" and "doc" (the README, the licence); the Debian package is the
# default component with "deb", which nothing else installs: its own disktwin, on the system's
# shared ncurses, the pages and the README gzipped, the licence as Debian's copyright file, a
# changelog.
# tools/package/package_files.py makes the texts, the Debian files and the zips.
find_program(PYTHON3_EXECUTABLE python3 REQUIRED)
set(package_files ${CMAKE_SOURCE_DIR}/tools/package/package_files.py)
set(package_dir ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${package_dir})

set(DISKTWIN_MAINTAINER "The DISKTWIN developers <disktwin@example.org>"
    CACHE STRING "The Debian package's maintainer, with an e-mail address")

# The packages' date (the changelog's entry, the zips' files): SOURCE_DATE_EPOCH when set, as
# reproducible builds have it, else the time of the source's last commit, else now.
set(package_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(package_epoch STREQUAL "")
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE package_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT package_epoch MATCHES "^[0-9]+$")
  string(TIMESTAMP package_epoch "%s" UTC)
endif()

# The manual pages, with the version in their headers.
foreach(page disktwin mksample)
  configure_file(${CMAKE_SOURCE_DIR}/docs/${page}.1.in ${CMAKE_BINARY_DIR}/docs/${page}.1 @ONLY)
  list(APPEND man_pages ${CMAKE_BINARY_DIR}/docs/${page}.1)
  add_custom_command(OUTPUT ${package_dir}/${page}.1.gz
    COMMAND ${PYTHON3_EXECUTABLE} ${package_files} gzip ${CMAKE_BINARY_DIR}/docs/${page}.1
            ${package_dir}/${page}.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/docs/${page}.1 ${package_files} VERBATIM)
  list(APPEND packed_pages ${package_dir}/${page}.1.gz)
endforeach()
add_custom_command(OUTPUT ${package_dir}/README.md.gz
  COMMAND ${PYTHON3_EXECUTABLE} ${package_files} gzip ${CMAKE_SOURCE_DIR}/README.md
          ${package_dir}/README.md.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${package_files} VERBATIM)

# The Debian package's copyright and changelog; the texts of the zips.
set(texts_from_readme ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${package_files})
add_custom_command(OUTPUT ${package_dir}/copyright
  COMMAND ${PYTHON3_EXECUTABLE} ${package_files} copyright ${PROJECT_NAME}
          ${CMAKE_SOURCE_DIR}/LICENSE ${package_dir}/copyright
  DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE ${package_files} VERBATIM)
add_custom_command(OUTPUT ${package_dir}/changelog.gz
  COMMAND ${PYTHON3_EXECUTABLE} ${package_files} changelog ${PROJECT_NAME} ${PROJECT_VERSION}
          ${DISKTWIN_MAINTAINER} ${package_epoch} ${package_dir}/changelog.gz
  DEPENDS ${package_files} VERBATIM)
add_custom_command(OUTPUT ${package_dir}/DISKTWIN.TXT
  COMMAND ${PYTHON3_EXECUTABLE} ${package_files} text ${CMAKE_SOURCE_DIR}/README.md "On DOS"
          "DISKTWIN ${PROJECT_VERSION} on DOS" ${CMAKE_SOURCE_DIR}/LICENSE cp437
          ${package_dir}/DISKTWIN.TXT
  DEPENDS ${texts_from_readme}
  COMMENT "Making DISKTWIN.TXT of the README's \"On DOS\"" VERBATIM)
add_custom_command(OUTPUT ${package_dir}/README.TXT
  COMMAND ${PYTHON3_EXECUTABLE} ${package_files} text ${CMAKE_SOURCE_DIR}/README.md "On Windows"
          "DISKTWIN ${PROJECT_VERSION} on Windows" ${CMAKE_SOURCE_DIR}/LICENSE utf-8
          ${package_dir}/README.TXT
  DEPENDS ${texts_from_readme}
  COMMENT "Making README.TXT of the README's \"On Windows\"" VERBATIM)
add_custom_target(disktwin_package_files ALL DEPENDS
  ${packed_pages} ${package_dir}/README.md.gz ${package_dir}/copyright ${package_dir}/changelog.gz
  ${package_dir}/DISKTWIN.TXT ${package_dir}/README.TXT)

# The plain install.
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
if(DISKTWIN_DOS)
  install(FILES ${CMAKE_BINARY_DIR}/dos/DISKTWIN.COM
          DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/dos)
endif()
# The Debian package's own (its documentation compressed, as Debian wants what is larger than
# 4 KB). Its disktwin links the system's shared ncurses, not the archive the build's links
# where there is one (lintian: embedded-library).
add_executable(disktwin_package ${CMAKE_SOURCE_DIR}/src/pc/host/program/main.cpp)
target_link_libraries(disktwin_package PRIVATE disktwin_system disktwin_host)
set_target_properties(disktwin_package PROPERTIES OUTPUT_NAME disktwin
  RUNTIME_OUTPUT_DIRECTORY ${package_dir}/bin DISKTWIN_SHARED_CURSES ON)
install(TARGETS disktwin_package RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${packed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${package_dir}/README.md.gz ${package_dir}/copyright ${package_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

# The Debian package (CPack's DEB generator); the zips after it (cmake/package_zips.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The DISKTWIN developers")
set(CPACK_PACKAGE_CONTACT ${DISKTWIN_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS
    ${CMAKE_BINARY_DIR} ${PROJECT_NAME} Unspecified /
    ${CMAKE_BINARY_DIR} ${PROJECT_NAME} deb /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DISKTWIN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "backup utility for bootable diagnostic diskettes")
# The description's lines as the control file shows them (at most 79 columns).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
DISKTWIN makes a working backup of a bootable diagnostic diskette: a diskette
that carries its own boot program and a handful of files, listed in a file
DISKTWIN.DFN on the diskette. It reads the source's boot sector and the listed
files, lays out an empty volume of the chosen media type (1.44M, 720K, 1.2M,
360K) on the destination that keeps the source's boot program, writes the
files back and reads the backup back to verify it.

It is a full-screen text-mode DOS utility: disktwin runs it on an emulated PC
in the terminal, over diskette image files or real floppy drives, or without a
screen in batch mode. mksample makes a sample diagnostic diskette and blank
destinations. The same program built for DOS, DISKTWIN.COM, is in
/usr/share/disktwin/dos.]])

set(CPACK_DISKTWIN_PYTHON ${PYTHON3_EXECUTABLE})
set(CPACK_DISKTWIN_PACKAGE_FILES ${package_files})
set(CPACK_DISKTWIN_EPOCH ${package_epoch})
set(CPACK_DISKTWIN_DOS_ZIP ${PROJECT_NAME}-${PROJECT_VERSION}-dos.zip)
set(CPACK_DISKTWIN_WINDOWS_ZIP ${PROJECT_NAME}-${PROJECT_VERSION}-windows.zip)
if(DISKTWIN_DOS)
  set(CPACK_DISKTWIN_DOS_FILES ${CMAKE_BINARY_DIR}/dos/DISKTWIN.COM ${package_dir}/DISKTWIN.TXT)
else()
  set(CPACK_DISKTWIN_DOS_SKIPPED "the DOS build is off (-DDISKTWIN_DOS=OFF)")
endif()
if(TARGET disktwin_windows)
  set(CPACK_DISKTWIN_WINDOWS_FILES ${CMAKE_BINARY_DIR}/windows/disktwin.exe
      ${CMAKE_BINARY_DIR}/windows/mksample.exe ${package_dir}/README.TXT)
elseif(NOT DISKTWIN_WINDOWS)
  set(CPACK_DISKTWIN_WINDOWS_SKIPPED "the Windows build is off (-DDISKTWIN_WINDOWS=OFF)")
else()
  set(CPACK_DISKTWIN_WINDOWS_SKIPPED
      "no Windows build: mingw-w64 is missing (Debian: g++-mingw-w64-x86-64-win32)")
endif()
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_zips.cmake)
include(CPack)

# The package test: the packages made from this tree, checked, and the Debian package installed,
# used and removed again (tests/package).
if(TARGET disktwin_tests)
  add_test(NAME package
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} ${CMAKE_CPACK_COMMAND}
            $<BOOL:${DISKTWIN_DOS}> $<TARGET_EXISTS:disktwin_windows>)
  set_tests_properties(package PROPERTIES LABELS package SKIP_RETURN_CODE 77)
endif()

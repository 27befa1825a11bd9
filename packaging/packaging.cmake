# Install rules that make the Debian package clean for lintian and keep
# every installation, wherever its prefix, true to itself: man pages are
# installed compressed, with the folder of the guides they name replaced by
# the folder the guides are installed in; the licence goes in as Debian's machine-readable
# copyright file; the package's changelog goes in compressed.

set(PL0_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# pl0_install_man_page(PAGE): PAGE is a man page of section 1 in the source
# tree. The substitution runs at install time, because `cmake --install
# --prefix P` and cpack choose the prefix only then.
function(pl0_install_man_page page)
  get_filename_component(name ${page} NAME)
  install(CODE "
    set(PL0_MAN_SOURCE \"${CMAKE_CURRENT_SOURCE_DIR}/${page}\")
    set(PL0_MAN_STAGE \"${CMAKE_BINARY_DIR}/packaging/${name}\")
    set(PL0_MAN_DIR \"${CMAKE_INSTALL_MANDIR}/man1\")
    set(PL0_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    include(\"${PL0_PACKAGING_DIR}/install_man_page.cmake\")
  ")
endfunction()

# pl0_install_copyright(LICENCE): the licence file (a title line, the line
# "Copyright (c) YEAR HOLDER" and the MIT permission text) becomes
# DOCDIR/copyright in Debian's machine-readable copyright format.
function(pl0_install_copyright licence)
  file(READ ${licence} text)
  if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "${licence}: no line \"Copyright (c) YEAR HOLDER\" followed by the licence text")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  set(body "${CMAKE_MATCH_2}")
  string(REPLACE "\n\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${holder}
License: Expat
 ${body}
Comment: The MIT licence, word for word as in the file LICENSE of the source.
")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()

# pl0_install_changelog(CHANGELOG): the package's changelog, in Debian's
# format. Its newest entry must be for this project's version; its Debian
# revision becomes PL0_DEBIAN_RELEASE.
function(pl0_install_changelog changelog)
  file(STRINGS ${changelog} first LIMIT_COUNT 1)
  if(NOT first MATCHES "^${PROJECT_NAME} \\(([^)-]+)-([^)]+)\\) ")
    message(FATAL_ERROR "${changelog}: the first line is not \"${PROJECT_NAME} (VERSION-REVISION) ...\"")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${changelog}: the newest entry is for ${CMAKE_MATCH_1}, the project is "
                        "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
  endif()
  set(PL0_DEBIAN_RELEASE ${CMAKE_MATCH_2} PARENT_SCOPE)
  install(CODE "
    execute_process(COMMAND gzip -9n
                    INPUT_FILE \"${CMAKE_CURRENT_SOURCE_DIR}/${changelog}\"
                    OUTPUT_FILE \"${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz\"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL \"${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  ")
endfunction()

# pl0_package_depends(): the package's dependencies as dpkg-shlibdeps (from
# dpkg-dev) reads them off the programs, or else the libraries they link.
macro(pl0_package_depends)
  find_program(PL0_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(PL0_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endmacro()

# Run at install time by pl0_install_man_page (packaging.cmake): writes the
# man page PL0_MAN_SOURCE with the folder of the guides under the default
# prefix, /usr/local/share/doc/pl0, which the page in the tree names (so
# that man -l shows a real path), replaced by their absolute folder under
# this installation's prefix, compresses it as Debian
# wants it (gzip -9n: no name, no time stamp) and installs it in PL0_MAN_DIR.
foreach(var PL0_DOCDIR PL0_MAN_DIR)
  if(NOT IS_ABSOLUTE "${${var}}")
    set(${var} "${CMAKE_INSTALL_PREFIX}/${${var}}")
  endif()
endforeach()
file(READ "${PL0_MAN_SOURCE}" page)
string(REPLACE "/usr/local/share/doc/pl0" "${PL0_DOCDIR}" page "${page}")
file(WRITE "${PL0_MAN_STAGE}" "${page}")
execute_process(COMMAND gzip -9nf "${PL0_MAN_STAGE}" COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL "${PL0_MAN_STAGE}.gz" DESTINATION "${PL0_MAN_DIR}")

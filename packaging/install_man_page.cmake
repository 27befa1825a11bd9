# Run at install time by pl0_install_man_page (packaging.cmake): writes the
# man page PL0_MAN_SOURCE with @PL0_DOCDIR@ replaced by the absolute folder
# of the guides under this installation's prefix, compresses it as Debian
# wants it (gzip -9n: no name, no time stamp) and installs it in PL0_MAN_DIR.
foreach(var PL0_DOCDIR PL0_MAN_DIR)
  if(NOT IS_ABSOLUTE "${${var}}")
    set(${var} "${CMAKE_INSTALL_PREFIX}/${${var}}")
  endif()
endforeach()
configure_file("${PL0_MAN_SOURCE}" "${PL0_MAN_STAGE}" @ONLY)
execute_process(COMMAND gzip -9nf "${PL0_MAN_STAGE}" COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL "${PL0_MAN_STAGE}.gz" DESTINATION "${PL0_MAN_DIR}")

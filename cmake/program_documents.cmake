# brackenmoor_program_documents(PROGRAM name GENERATOR target)
#
# Runs GENERATOR (a program of this build, called as GENERATOR PAGE SCRIPT) at
# build time to write the manual page (section 1) and the bash completion
# script of PROGRAM, compresses the page as Debian lays pages out (gzip -9n:
# no name, no time stamp), and installs both with the programs:
# share/man/man1/PROGRAM.1.gz and share/bash-completion/completions/PROGRAM.
# The target PROGRAM_documents builds them; the variables
# PROGRAM_MANUAL_PAGE and PROGRAM_COMPLETION_SCRIPT give the caller their paths.
find_program(BRACKENMOOR_GZIP gzip REQUIRED)

function(brackenmoor_program_documents)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;GENERATOR" "")
  set(directory "${CMAKE_CURRENT_BINARY_DIR}/documents")
  set(page "${directory}/${arg_PROGRAM}.1")
  set(script "${directory}/completions/${arg_PROGRAM}")
  add_custom_command(OUTPUT "${page}" "${script}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${directory}/completions"
    COMMAND ${arg_GENERATOR} "${page}" "${script}"
    DEPENDS ${arg_GENERATOR}
    COMMENT "Writing the manual page and the completion script of ${arg_PROGRAM}"
    VERBATIM)
  add_custom_command(OUTPUT "${page}.gz"
    COMMAND ${BRACKENMOOR_GZIP} -9n -c "${page}" > "${page}.gz"
    DEPENDS "${page}"
    COMMENT "Compressing the manual page of ${arg_PROGRAM}")
  add_custom_target(${arg_PROGRAM}_documents ALL DEPENDS "${page}.gz" "${script}")
  install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  install(FILES "${script}" DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    COMPONENT programs)
  set(${arg_PROGRAM}_MANUAL_PAGE "${page}" PARENT_SCOPE)
  set(${arg_PROGRAM}_COMPLETION_SCRIPT "${script}" PARENT_SCOPE)
endfunction()

# Helpers of the packaging test scripts.

# Runs COMMAND; on failure stops the script with WHAT, the exit status and
# everything the command wrote. OUTPUT_VARIABLE receives its standard output.
function(run_step what)
  cmake_parse_arguments(PARSE_ARGV 1 step "" "OUTPUT_VARIABLE" "COMMAND")
  execute_process(COMMAND ${step_COMMAND}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    list(JOIN step_COMMAND " " command_text)
    message(FATAL_ERROR "${what} failed (${status}): ${command_text}\n${output}\n${errors}")
  endif()
  if(step_OUTPUT_VARIABLE)
    set(${step_OUTPUT_VARIABLE} "${output}" PARENT_SCOPE)
  endif()
endfunction()

# Runs the example PROGRAM on the sample archive and checks that it prints the
# summary that install_into_prefix.cmake expects.
function(check_example_summary program)
  run_step("running the example" COMMAND "${program}" "${WORK_DIRECTORY}/portal.dat" OUTPUT_VARIABLE summary)
  file(READ "${WORK_DIRECTORY}/expected_summary.txt" expected)
  if(NOT summary STREQUAL expected)
    message(FATAL_ERROR "the example printed:\n${summary}\nexpected:\n${expected}")
  endif()
  message(STATUS "the example printed:\n${summary}")
endfunction()

# Configures the project in SOURCE (WHAT names it in messages) in BUILD, a
# new directory, against the installation under PREFIX, with the compiler
# CXX_COMPILER, the generator GENERATOR and the flags CXX_FLAGS of the calling
# script and the further -D settings given after PREFIX, and builds it.
function(build_against_installation what source build prefix)
  file(REMOVE_RECURSE "${build}")
  run_step("configuring ${what}" COMMAND ${CMAKE_COMMAND}
    -S "${source}" -B "${build}" -G "${GENERATOR}"
    -D "CMAKE_CXX_COMPILER=${CXX_COMPILER}"
    -D "CMAKE_CXX_FLAGS=${CXX_FLAGS}"
    -D CMAKE_BUILD_TYPE=Release
    -D "CMAKE_PREFIX_PATH=${prefix}"
    -D CMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    ${ARGN})
  run_step("building ${what}" COMMAND ${CMAKE_COMMAND} --build "${build}")
endfunction()

# Configures and builds the example project, which calls
# find_package(brackenmoor_dat 2 REQUIRED), in BUILD against the installation
# under PREFIX, as build_against_installation does; returns the program in PROGRAM.
function(build_example build prefix program)
  build_against_installation("the example" "${EXAMPLE_DIRECTORY}" "${build}" "${prefix}")
  set(${program} "${build}/archive_summary" PARENT_SCOPE)
endfunction()

# Runs the Python example (PYTHON_EXAMPLE) with the interpreter PYTHON, in the
# environment PYTHON_ENVIRONMENT (NAME=value entries joined by "|") with
# PYTHONPATH set to PACKAGE_PARENT, after checking that brackenmoor_dat is
# imported from there; it must print the summary that install_into_prefix.cmake
# expects, then how many files it read and that none was damaged.
function(check_python_example package_parent)
  string(REPLACE "|" ";" environment "${PYTHON_ENVIRONMENT}")
  set(python ${CMAKE_COMMAND} -E env ${environment} "PYTHONPATH=${package_parent}"
    PYTHONDONTWRITEBYTECODE=1 "${PYTHON}")
  run_step("importing brackenmoor_dat from ${package_parent}"
    COMMAND ${python} -c "import brackenmoor_dat; print(brackenmoor_dat.__file__)"
    OUTPUT_VARIABLE imported)
  string(STRIP "${imported}" imported)
  cmake_path(IS_PREFIX package_parent "${imported}" NORMALIZE from_there)
  if(NOT from_there)
    message(FATAL_ERROR "brackenmoor_dat was imported from ${imported}, not from ${package_parent}")
  endif()
  run_step("running the Python example"
    COMMAND ${python} "${PYTHON_EXAMPLE}" "${WORK_DIRECTORY}/portal.dat"
    OUTPUT_VARIABLE summary)
  file(READ "${WORK_DIRECTORY}/expected_summary.txt" expected)
  string(LENGTH "${expected}" expected_length)
  string(SUBSTRING "${summary}" 0 ${expected_length} summary_start)
  string(SUBSTRING "${summary}" ${expected_length} -1 summary_rest)
  if(NOT summary_start STREQUAL expected OR NOT summary_rest MATCHES "^[0-9]+ files, [0-9]+ bytes, 0 damaged\n$")
    message(FATAL_ERROR "the Python example printed:\n${summary}\nexpected:\n${expected}"
                        "and a line of the files read, none damaged")
  endif()
  message(STATUS "the Python example printed:\n${summary}")
endfunction()
